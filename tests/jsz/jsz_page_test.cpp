#include "jsz/jsz_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/ini_file.h"
#include "common/text.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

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
        host.dir.Write("JSZNorvaneInterface.ini",
                       "[7]\r\nkey=101_12,102_12\r\n"
                       "101_12_level=1|1.05\r\n101_12_levelvalue=5|3\r\n101_12_levelcount=2\r\n"
                       "102_12_level=1\r\n102_12_levelvalue=9\r\n102_12_levelcount=1\r\n"
                       "[8]\r\nkey=101_3\r\n"
                       "101_3_level=2\r\n101_3_levelvalue=1\r\n101_3_levelcount=1\r\n"
                       "[99]\r\nkey=101_1\r\n");
    }
    IniFile File() const { return IniFile(host.dir.File("JSZNorvaneInterface.ini")); }
    std::string LastBox() const { return host.ui.Boxes().back().text; }
};

TEST_F(JszPageTest, ListsTheEntriesOfTheOperatorsAssetGroups) {
    const TJszSettingsPage page;
    EXPECT_EQ(page.Entries(), (StringList{"7-101-12-1|1.05-5|3", "7-102-12-1-9", "8-101-3-2-1"}));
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

    host.ui.QueueAnswer(MessageAnswer::Cancel);
    EXPECT_FALSE(page.Delete(3));
    EXPECT_TRUE(File().SectionExists("8"));
    ASSERT_TRUE(page.Delete(3));  // the last entry of group 8
    EXPECT_EQ(LastBox(), "删除成功！"_gbk);
    EXPECT_FALSE(File().SectionExists("8"));
    EXPECT_TRUE(File().SectionExists("99"));  // not one of the operator's groups
    EXPECT_EQ(page.Entries().size(), 3u);
}

TEST_F(JszPageTest, AFileThatCannotBeWrittenIsReportedAndTheListShowsTheFile) {
    TJszSettingsPage page;
    const std::string path = host.dir.File("JSZNorvaneInterface.ini");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);  // read-only
    EXPECT_FALSE(page.Add({"8", "102", "3", "1", "1"}));
    EXPECT_EQ(host.ui.Boxes().back().kind, MessageKind::Error);
    EXPECT_EQ(LastBox(), "写入配置文件失败："_gbk + path + " (Permission denied)");
    EXPECT_EQ(page.Entries().size(), 3u);
    EXPECT_EQ(File().ReadString("8", "key", ""), "101_3");
}

}  // namespace
}  // namespace vesk
