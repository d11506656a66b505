/*
 * Tests UserSettings, which turns a backslash-separated key into a settings.ini under
 * XDG_CONFIG_HOME and reads and writes its sections there. The fixture points XDG_CONFIG_HOME at a
 * temporary folder and, afterwards, restores the earlier value or unsets it.
 */
#include "common/user_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/text.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

struct UserSettingsTest : ::testing::Test {
    UserSettingsTest() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            previous = old;
        }
        setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    }
    ~UserSettingsTest() override {
        previous ? setenv("XDG_CONFIG_HOME", previous->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    }
    test::TempDir dir;
    std::optional<std::string> previous;
};

TEST_F(UserSettingsTest, AKeyIsAFolderOfTheConfigurationFolderThatCannotBeLeft) {
    EXPECT_EQ(UserSettings("Norvane\\Talvera2.0\\entrust\\").FileName(),
              dir.File("Norvane/Talvera2.0/entrust/settings.ini"));
    // ".." parts cannot climb above the configuration folder, while "." and empty parts vanish, so
    // the file stays inside the temporary folder.
    EXPECT_EQ(UserSettings("..\\..\\etc\\.\\x").FileName(), dir.File("etc/x/settings.ini"));
}

TEST_F(UserSettingsTest, ValuesAreKeptPerSectionUntilTheSectionIsErased) {
    UserSettings store("Norvane\\Talvera2.0\\\\");
    EXPECT_EQ(store.ReadString("DXTLJSZ", "Values", "none"), "none");
    EXPECT_FALSE(std::filesystem::exists(store.FileName()));  // reading creates nothing
    store.WriteStrings("DXTLJSZ", {{"Values", "买|"_gbk}, {"Count", "1"}});
    store.WriteInteger("OTHER", "Count", 2);
    // A second object whose key has one trailing backslash fewer finds the same file, and the
    // lower-case section and key names still match.
    EXPECT_EQ(UserSettings("Norvane\\Talvera2.0\\").ReadString("dxtljsz", "values", ""), "买|"_gbk);
    EXPECT_EQ(store.ReadInteger("DXTLJSZ", "Count", 0), 1);
    store.EraseSection("DXTLJSZ");
    EXPECT_FALSE(store.SectionExists("DXTLJSZ"));
    // Erasing one section leaves the other section's values in the file.
    EXPECT_EQ(store.ReadInteger("OTHER", "Count", 0), 2);
}

}  // namespace
}  // namespace vesk
