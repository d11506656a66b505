/*
 * Checks FileSettleWatch, which is asked again and again about a path and answers whether the
 * file's size and modification time have held still for the settle time. Each case replays its
 * looks through a fresh watch, because a watch remembers what it last saw of a path.
 */
#include "tasks/file_settling.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

// One look at the file: what it showed, the clock at that moment and the answer expected.
struct Look {
    std::uintmax_t size;
    DateTime modified;
    DateTime now;
    bool settled;
};

struct Case {
    const char* name;
    int settleSeconds;
    std::vector<Look> looks;
};

TEST(FileSettleWatchTest, AFileIsReadyOnceItsSizeAndTimeStayedTheSameForTheSettleTime) {
    const int day = 20261212;
    // Times are hhmmss. A file is ready at the later of its change time and the first look that
    // saw the change, plus the settle time: a write at 93001 is ready at 93006, a size change seen
    // at 93002 under an old time at 93007, and 235958 at 3 seconds past midnight.
    const std::vector<Case> cases = {
        {"complete before the watch began", 5, {{10, {day, 92900}, {day, 93000}, true}}},
        {"ready on the first look after its time plus the settle time",
         5,
         {{10, {day, 92958}, {day, 93000}, false},
          {10, {day, 92958}, {day, 93002}, false},
          {10, {day, 92958}, {day, 93003}, true}}},
        {"each write starts the wait again",
         5,
         {{10, {day, 93000}, {day, 93000}, false},
          {20, {day, 93001}, {day, 93001}, false},
          {20, {day, 93001}, {day, 93005}, false},
          {20, {day, 93001}, {day, 93006}, true}}},
        {"a copy that keeps the source's time is watched by its size",
         5,
         {{10, {day, 92958}, {day, 93000}, false},
          {20, {day, 92958}, {day, 93002}, false},
          {20, {day, 92958}, {day, 93006}, false},
          {20, {day, 92958}, {day, 93007}, true}}},
        {"a time ahead of this clock counts from the first look",
         5,
         {{10, {day, 100000}, {day, 93000}, false},
          {10, {day, 100000}, {day, 93004}, false},
          {10, {day, 100000}, {day, 93005}, true}}},
        {"the wait runs across midnight",
         5,
         {{10, {day, 235958}, {day + 1, 2}, false}, {10, {day, 235958}, {day + 1, 3}, true}}},
        {"no settle time: ready when seen", 0, {{10, {day, 93000}, {day, 93000}, true}}},
    };
    for (const auto& test : cases) {
        FileSettleWatch watch;
        for (const auto& look : test.looks) {
            EXPECT_EQ(watch.Settled("/in/nav.dbf", {look.size, look.modified}, look.now,
                                    test.settleSeconds),
                      look.settled)
                << test.name << " at " << look.now.time;
        }
    }
}

TEST(FileSettleWatchTest, AnotherPathIsANewFile) {
    FileSettleWatch watch;
    const FileVersion version{10, {20261212, 100000}};  // ahead of the clock
    EXPECT_FALSE(watch.Settled("/in/a.dbf", version, {20261212, 93000}, 5));
    // b.dbf was never looked at before, so its wait starts at 93005 and not at a.dbf's first look,
    // and it is ready at 93010.
    EXPECT_FALSE(watch.Settled("/in/b.dbf", version, {20261212, 93005}, 5));
    EXPECT_TRUE(watch.Settled("/in/b.dbf", version, {20261212, 93010}, 5));
}

}  // namespace
}  // namespace vesk
