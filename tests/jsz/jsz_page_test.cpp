/*
 * Tests the JSZ band settings page against a scripted back office and a band file written fresh
 * before each test, with sections 7, 8 and 99. Function 5190 answers only groups 7 and 8, so
 * section 99 shows how the page treats a group that is in the file but not among the operator's
 * groups. Each test builds a TJszSettingsPage from the file and checks its entries, the last
 * message box, and the file it rewrites after Add, Modify or Delete.
 */
#include "jsz/jsz_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/ini_file.h"
#include "common/text.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

// Function 5190 lists the operator's asset groups; every other request succeeds with no rows, so
// nothing the page sends is refused.
ScriptedClient::Answer BackOffice(const ScriptedClient::Request& request) {
    if (request.function == 5190) {
        return ScriptedClient::Success(
            Rows{{"l_assetgroup_id", "vc_assetgroup_name"},
                 {{std::int32_t{7}, "权益"_gbk}, {std::int32_t{8}, "固收"_gbk}}});
    }
    return ScriptedClient::Success();
}

struct JszPageTest : ::testing::Test {
    HostFixture host{BackOffice};

    void SetUp() override {
        // Each key joins an indicator and stock types with an underscore and has its own level,
        // levelvalue and levelcount entries, the first two as pipe-separated lists.
        host.dir.Write("JSZNorvaneInterface.ini",
                       "[7]\r\nkey=101_12,102_12\r\n"
                       "101_12_level=1|1.05\r\n101_12_levelvalue=5|3\r\n101_12_levelcount=2\r\n"
                       "102_12_level=1\r\n102_12_levelvalue=9\r\n102_12_levelcount=1\r\n"
                       "[8]\r\nkey=101_3\r\n"
                       "101_3_level=2\r\n101_3_levelvalue=1\r\n101_3_levelcount=1\r\n"
                       "[99]\r\nkey=101_1\r\n");
    }
    // Builds a new IniFile on each call, so an assertion reads the file as it is on disk at that
    // moment.
    IniFile File() const { return IniFile(host.dir.File("JSZNorvaneInterface.ini")); }
    std::string LastBox() const { return host.ui.Boxes().back().text; }
};

// The entries follow each section's key order, and none come from section 99.
TEST_F(JszPageTest, ListsTheEntriesOfTheOperatorsAssetGroups) {
    const TJszSettingsPage page;
    EXPECT_EQ(page.Entries(), (std::vector<BandEntry>{{"7", "101", "12", "1|1.05", "5|3"},
                                                      {"7", "102", "12", "1", "9"},
                                                      {"8", "101", "3", "2", "1"}}));
    EXPECT_EQ(page.Entry(1).levelValues, "9");
}

TEST_F(JszPageTest, AddModifyAndDeleteRewriteTheFileAndReload) {
    TJszSettingsPage page;
    // Indicator 1 beside 101 with the same stock types: the tail of a listed key, still its own.
    ASSERT_TRUE(page.Add({"7", "1", "12", "0.5", "2"}));
    EXPECT_EQ(LastBox(), "添加成功！"_gbk);
    EXPECT_EQ(File().ReadString("7", "key", ""), "101_12,102_12,1_12");
    EXPECT_EQ(page.Entries().size(), 4u);

    ASSERT_TRUE(page.Modify(0, {"7", "101", "12", "1|2", "6|4"}));
    EXPECT_EQ(LastBox(), "修改成功！"_gbk);
    EXPECT_EQ(File().ReadString("7", "101_12_levelvalue", ""), "6|4");

    // The queued Cancel answers the delete confirmation, so Delete returns false; index 3 is group
    // 8's entry, since 1_12 was appended to group 7.
    host.ui.QueueAnswer(MessageAnswer::Cancel);
    EXPECT_FALSE(page.Delete(3));
    EXPECT_TRUE(File().SectionExists("8"));
    ASSERT_TRUE(page.Delete(3));  // the last entry of group 8
    EXPECT_EQ(LastBox(), "删除成功！"_gbk);
    // Deleting a group's only key removes the whole section.
    EXPECT_FALSE(File().SectionExists("8"));
    EXPECT_TRUE(File().SectionExists("99"));  // not one of the operator's groups
    EXPECT_EQ(page.Entries().size(), 3u);
}

TEST_F(JszPageTest, HandEditedBandsSurviveTenEditsOfOtherEntriesByteForByte) {
    const std::string handEdited =
        "[7]\r\nkey=101_12,102_12\r\n"
        "101_12_level=-10|-5|-1e-2|0|1E+1\r\n101_12_levelvalue=-3.5|1e-2|-0|2|-1e3\r\n"
        "101_12_levelcount=5\r\n"
        "102_12_level=1\r\n102_12_levelvalue=9\r\n102_12_levelcount=1\r\n";
    host.dir.Write("JSZNorvaneInterface.ini", handEdited + "[8]\r\n");
    TJszSettingsPage page;
    // Even edits add 101_3 to group 8 as entry 2, and odd edits delete it. After edit 9, entry 1
    // holds 9 again and group 8 has no section, which also drops the empty [8] the file began
    // with.
    for (int edit = 0; edit < 10; ++edit) {
        const std::string value = std::to_string(edit);
        ASSERT_TRUE(page.Modify(1, {"7", "102", "12", "1", value}));
        if (edit % 2 == 0) {
            ASSERT_TRUE(page.Add({"8", "101", "3", "2", value}));
        } else {
            ASSERT_TRUE(page.Delete(2));
        }
    }
    EXPECT_EQ(page.Entry(0),
              (BandEntry{"7", "101", "12", "-10|-5|-1e-2|0|1E+1", "-3.5|1e-2|-0|2|-1e3"}));
    // The last edit set 9 again and removed group 8's entry: the file is the one edited by hand.
    EXPECT_EQ(host.dir.Read("JSZNorvaneInterface.ini"), handEdited);
}

TEST_F(JszPageTest, AddRefusesAKeyTheGroupHasAndAnEntryWithoutAnAssetGroup) {
    TJszSettingsPage page;
    const std::string before = host.dir.Read("JSZNorvaneInterface.ini");
    EXPECT_FALSE(page.Add({"7", "101", "12", "5", "5"}));
    EXPECT_EQ(LastBox(), "该风控指标已存在"_gbk);
    EXPECT_FALSE(page.Add({"", "101", "1", "5", "5"}));
    EXPECT_EQ(LastBox(), "资产组编号不能为空！"_gbk);
    // Group 99 is refused even though its section is in the file.
    EXPECT_FALSE(page.Add({"99", "102", "1", "5", "5"}));  // not one of the operator's groups
    EXPECT_EQ(host.dir.Read("JSZNorvaneInterface.ini"), before);
    EXPECT_EQ(page.Entries().size(), 3u);
}

// Group 8 has two sections but the page lists only one entry. After that entry is deleted the file
// is empty, so the second section's key is not left behind.
TEST_F(JszPageTest, DeletingFromAGroupWithTwoSectionsBringsNoHiddenBandsBack) {
    host.dir.Write("JSZNorvaneInterface.ini",
                   "[8]\r\nkey=101_3\r\n101_3_level=2\r\n101_3_levelvalue=1\r\n"
                   "101_3_levelcount=1\r\n"
                   "[8]\r\nkey=102_3\r\n102_3_level=5\r\n102_3_levelvalue=6\r\n"
                   "102_3_levelcount=1\r\n");
    TJszSettingsPage page;
    ASSERT_EQ(page.Entries().size(), 1u);
    ASSERT_TRUE(page.Delete(0));
    EXPECT_TRUE(page.Entries().empty());
    EXPECT_EQ(host.dir.Read("JSZNorvaneInterface.ini"), "");
}

TEST_F(JszPageTest, AFileThatCannotBeWrittenIsReportedAndTheListShowsTheFile) {
    TJszSettingsPage page;
    const std::string path = host.dir.File("JSZNorvaneInterface.ini");
    // The file is made read-only after the page has loaded. Add then shows an error box naming the
    // path and the system's reason, and the list still matches the unchanged file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);  // read-only
    EXPECT_FALSE(page.Add({"8", "102", "3", "1", "1"}));
    EXPECT_EQ(host.ui.Boxes().back().kind, MessageKind::Error);
    EXPECT_EQ(LastBox(), "写入配置文件失败："_gbk + path + " (Permission denied)");
    EXPECT_EQ(page.Entries().size(), 3u);
    EXPECT_EQ(File().ReadString("8", "key", ""), "101_3");
}

}  // namespace
}  // namespace vesk
