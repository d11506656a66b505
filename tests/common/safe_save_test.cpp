#include "common/safe_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/error_text.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;

const SaveFailureTexts kFailure("cannot write", "cannot replace");

// A content that shows a mixture or a cut: every byte depends on its position and on `seed`.
std::string Content(char seed, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(seed + i % 61);
    }
    return bytes;
}

fs::perms Permissions(const std::string& path) {
    return fs::status(path).permissions();
}

// The fault this class exists for: two programs saving one file through one fixed temporary name
// truncated each other's content and renamed a file of zeros over the target. Two writers save
// distinct contents of different sizes over and over while a reader opens the file again and
// again: every reading is one whole content, and nothing is left beside the target.
TEST(SafeSaveTest, TwoWritersOfOneFileLeaveOneWholeFileNeverAMixture) {
    test::TempDir dir;
    const std::string first = Content('A', 1 << 20);
    const std::string second = Content('a', 3 << 19);
    const std::string target = dir.Write("shared.txt", first);

    std::atomic<int> writing = 2;
    std::atomic<int> failures = 0;
    const auto writer = [&](const std::string& content) {
        for (int i = 0; i < 25; ++i) {
            failures += ErrorOf([&] { SaveWholeFile(target, content, kFailure); }) != "(no error)";
        }
        --writing;
    };
    std::thread one(writer, std::cref(first));
    std::thread two(writer, std::cref(second));
    int readings = 0;
    int mixtures = 0;
    while (writing > 0 || readings == 0) {
        const std::string seen = dir.Read("shared.txt");
        mixtures += seen != first && seen != second;
        ++readings;
    }
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mixtures, 0) << "of " << readings << " readings";
    const std::string last = dir.Read("shared.txt");
    EXPECT_TRUE(last == first || last == second);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"shared.txt"});
}

// Each failure names its step with the caller's text and the system's reason, removes the
// temporary file and leaves the target as it was. These cases fail for root as well.
TEST(SafeSaveTest, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    struct Case {
        const char* what;
        std::function<std::string(test::TempDir&)> prepare;  // returns the target
        std::string message;
    };
    const std::string old = "the file as it was\r\n";
    const std::vector<Case> cases = {
        {"a read-only target",
         [&](test::TempDir& dir) {
             const std::string path = dir.Write("target.ini", old);
             fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
             return path;
         },
         "cannot replace (Permission denied)"},
        {"a folder in the target's place",
         [](test::TempDir& dir) {
             fs::create_directory(dir.File("target.ini"));
             return dir.File("target.ini");
         },
         "cannot replace (Is a directory)"},
        {"a missing folder", [](test::TempDir& dir) { return dir.File("missing/target.ini"); },
         "cannot write (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string target = c.prepare(dir);
        const auto before = dir.Names();
        const fs::perms permissions = fs::status(target).permissions();
        EXPECT_EQ(ErrorOf([&] { SaveWholeFile(target, Content('x', 100000), kFailure); }),
                  c.message);
        EXPECT_EQ(dir.Names(), before);
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(dir.Read("target.ini"), old);
            EXPECT_EQ(Permissions(target), permissions);
        }
    }
}

// A disk that fills up while the content is written, and a writer that is dropped half way.
TEST(SafeSaveTest, AWriteThatStopsHalfWayLeavesTheTargetAsItWas) {
    test::TempDir dir;
    const std::string target = dir.Write("trade.txt", "yesterday's file\r\n");
    {
        test::FileSizeLimit limit(64 << 10);
        EXPECT_EQ(ErrorOf([&] { SaveWholeFile(target, Content('x', 1 << 20), kFailure); }),
                  "cannot write (File too large)");
    }
    {
        SafeFileWriter file(target, kFailure);
        file.Write(Content('x', 1000));
        EXPECT_EQ(dir.Names().size(), 2u);  // the temporary file, beside the target
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"trade.txt"});
    EXPECT_EQ(dir.Read("trade.txt"), "yesterday's file\r\n");
}

TEST(SafeSaveTest, AReplacedTargetKeepsItsPermissionsAndALinkStays) {
    test::TempDir dir;
    const std::string target = dir.Write("VESK.ini", "old");
    const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(target, kept);
    {
        SafeFileWriter file(target, kFailure);
        // The content is never open to more than the target while it is written.
        EXPECT_EQ(Permissions(file.TemporaryPath()) & ~kept, fs::perms::none);
        file.Write("new");
        file.Commit();
    }
    EXPECT_EQ(dir.Read("VESK.ini"), "new");
    EXPECT_EQ(Permissions(target), kept);

    // A new file gets what the umask leaves of read and write for everyone.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    SaveWholeFile(dir.File("new.ini"), "created", kFailure);
    EXPECT_EQ(Permissions(dir.File("new.ini")), static_cast<fs::perms>(0666 & ~mask));

    fs::create_symlink("VESK.ini", dir.File("link.ini"));
    SaveWholeFile(dir.File("link.ini"), "through the link", kFailure);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(dir.Read("VESK.ini"), "through the link");
    EXPECT_EQ(Permissions(target), kept);
}

}  // namespace
}  // namespace vesk
