/*
 * Exercises TProgressReporter with a headless UI and a manual clock: it pushes counts to an
 * attached listener and to the current progress window at a limited rate, and Count returns false
 * once a stop has come from the window or from the owner's callback. The fixture's destructor
 * closes any window, so one test's window cannot carry into the next.
 */
#include "tasks/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/text.h"
#include "common/ui_services.h"

// The progress reporter: what the progress window and the listener see of an operation's counts,
// how often, and where a stop comes from.
namespace vesk {
namespace {

// Records each call as text, "what done/total" or "finished", so whole sequences can be compared.
struct RecordingListener final : ProgressListener {
    void ShowCount(const std::string& what, const ProgressCount& count) override {
        shown.push_back(what + " " + std::to_string(count.done) + "/" +
                        std::to_string(count.total));
    }
    void Finished() override { shown.emplace_back("finished"); }
    std::vector<std::string> shown;
};

struct ProgressReporterTest : ::testing::Test {
    ProgressReporterTest() { clock.SetTicks(1000); }
    ~ProgressReporterTest() override { CloseProgress(); }

    void Advance(std::uint32_t ticks) { clock.SetTicks(clock.Ticks() + ticks); }

    ScopedHeadlessUi ui;
    ManualClock clock{20261212, 93000};
    ScopedClock installed{clock};
    RecordingListener listener;
};

TEST_F(ProgressReporterTest, CountsAreShownAtOnceThenAtMostEveryQuarterSecondAndAtTheEnd) {
    TProgressReporter reporter;
    reporter.Listen(&listener);
    ShowProgress("t", "c");
    reporter.Begin("import", 60000);
    for (int done = 1; done <= 500; ++done) {
        EXPECT_TRUE(reporter.Count(done));
    }
    // Begin shows 0/60000 at once; the 500 counts after it come within the same tick and show
    // nothing.
    EXPECT_EQ(listener.shown, (std::vector<std::string>{"import 0/60000"}));
    Advance(TProgressReporter::kShowEveryTicks - 1);
    reporter.Count(501);
    EXPECT_EQ(listener.shown.size(), 1u);
    // Exactly kShowEveryTicks after the last show, 502 is shown; 503 falls inside the new interval
    // and is held back.
    Advance(1);
    reporter.Count(502);
    reporter.Count(503);
    EXPECT_EQ(listener.shown.back(), "import 502/60000");
    EXPECT_EQ(CurrentProgress()->State().count, (ProgressCount{502, 60000}));
    reporter.Count(1200);
    // End shows the last count, 1200, which Count held back at the same tick, and then tells the
    // listener it finished.
    reporter.End();
    EXPECT_EQ(listener.shown, (std::vector<std::string>{"import 0/60000", "import 502/60000",
                                                        "import 1200/60000", "finished"}));
    // The bar goes with the count; the window stays for the operation's closing text.
    EXPECT_EQ(CurrentProgress()->State().count, ProgressCount{});
    reporter.End();
    EXPECT_EQ(listener.shown.size(), 4u);  // nothing counting: nothing to end
}

TEST_F(ProgressReporterTest, AStopComesFromTheWindowOrTheOwnerAndSaysHowFarItGot) {
    bool ownerStops = false;
    TProgressReporter reporter([&] { return ownerStops; });
    const ProgressCounting counting(reporter, "import", 3);
    EXPECT_TRUE(reporter.Count(1));
    ownerStops = true;
    // The owner's stop is asked on every count and is not latched: clearing it lets the next count
    // go on.
    EXPECT_FALSE(reporter.Count(1));
    ownerStops = false;

    ShowProgress("t", "c");
    EXPECT_TRUE(reporter.Count(2));
    // After the stop click, answered with the queued Ok, Count fails and the stopped text reports
    // the last count, 2 of 3.
    ui.QueueAnswer(MessageAnswer::Ok);
    CurrentProgress()->hbbStopClick();
    EXPECT_FALSE(reporter.Count(2));
    EXPECT_EQ(reporter.StoppedText(), "已停止，已处理2/3条"_gbk);
    CloseProgress();  // a new window starts without the stop
    EXPECT_TRUE(reporter.Count(2));
}

TEST_F(ProgressReporterTest, AWindowScopeClosesTheWindowWhateverEndsTheOperation) {
    try {
        const ProgressWindowScope scope("开始"_gbk, "导出"_gbk);
        EXPECT_EQ(CurrentProgress()->State().caption, "导出"_gbk);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CurrentProgress(), nullptr);
}

}  // namespace
}  // namespace vesk
