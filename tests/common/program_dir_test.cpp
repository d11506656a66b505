/*
 * Checks that ProgramDir is the ScopedHome folder plus a trailing slash, and, with VESK_HOME
 * unset, the build tree's tests folder.
 */
#include "common/program_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace vesk {
namespace {

TEST(ProgramDirTest, IsTheExecutablesFolderUnlessVeskHomeIsSet) {
    {
        test::TempDir dir;
        test::ScopedHome home(dir.Path());
        EXPECT_EQ(ProgramDir(), dir.Path().string() + "/");
    }
    if (!std::getenv("VESK_HOME")) {
        EXPECT_EQ(ProgramDir(), std::string(VESK_BINARY_DIR) + "/tests/");
    }
}

}  // namespace
}  // namespace vesk
