/*
 * Tests Entry and the system-information loaders against a HostFixture whose scripted client
 * answers from an SqlTable. The fixture's table answers systeminfo with a row dated on the fixture
 * clock's business day, and answers qxbackup with three backup-flag rows. Entry gets an injected
 * window opener that counts its calls. Each test then checks what Entry returned, the message
 * boxes the headless UI recorded, the requests the client saw and the fields stored in
 * TSystemInfo.
 */
#include "module/entry.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/text.h"
#include "context/system_info.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;
using test::SqlTable;

// The flag values carry extra characters or a leading space, so the stored flags show the trimming
// and the cut to one character, for example "YX" becoming "Y" and " 1" becoming "1".
Rows SystemRow(std::int32_t initDate) {
    return {{"vc_company_name", "vc_company_caption", "l_lastinit_date", "l_init_date",
             "vc_product_id", "c_liquidate_match", "c_square_match", "c_liquidate_flag"},
            {{std::string("公司"), std::string("Caption"), std::int32_t{20261211}, initDate,
              std::string("P1"), std::string("YX"), std::string(""), std::string(" 1")}}};
}

// Type " 2 " matches backup flag 2 only after trimming. Type "9" matches no flag, and no row has
// type 3, so backupFlag3 stays empty.
Rows BackupRows() {
    return {{"c_backup_type", "c_backup_flag"},
            {{std::string(" 2 "), std::string("ABC")},
             {std::string("1"), std::string("x")},
             {std::string("9"), std::string("z")}}};
}

struct EntryTest : ::testing::Test {
    // The table is declared before host because host keeps only a reference to it; member order
    // builds the table first and destroys it after host.
    SqlTable table = SqlTable().On("systeminfo", SystemRow(20261212)).On("qxbackup", BackupRows());
    HostFixture host{std::ref(table)};
    int windowsOpened = 0;
    // The opener returns its running count, so consecutive Entry calls return 1 and then 2, and
    // the tests can tell whether a new window was opened.
    const TaskWindowOpener openWindow = [this] {
        return static_cast<std::intptr_t>(++windowsOpened);
    };
};

TEST_F(EntryTest, OpensANewWindowOnEveryCallWhenInitialisedToday) {
    EXPECT_EQ(Entry(&host.context, openWindow), 1);
    EXPECT_EQ(Entry(&host.context, openWindow), 2);
    EXPECT_TRUE(host.ui.Boxes().empty());
    const auto sql = host.client.SqlSent();
    ASSERT_EQ(sql.size(), 4u);  // each call rereads systeminfo and the backup flags
    // The first request is the systeminfo query, sent as function 6900 on routing 0.
    EXPECT_EQ(host.client.Requests()[0].function, 6900);
    EXPECT_EQ(host.client.Requests()[0].routing, 0);
}

TEST_F(EntryTest, StoresTheSystemInformationAndTheFirstCharactersOfItsFlags) {
    LoadSystemInfo(host.systemInfo);
    const auto& info = host.systemInfo;
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.companyName.Text(), "公司");
    EXPECT_EQ(info.initDate, 20261212);
    EXPECT_EQ(info.lastInitDate, 20261211);
    EXPECT_EQ(info.liquidateMatch.Text(), "Y");
    EXPECT_EQ(info.squareMatch.Text(), "");
    EXPECT_EQ(info.liquidateFlag.Text(), "1");
    EXPECT_EQ(info.backupFlag2.Text(), "A");  // type " 2 " is type "2"; only the first character
    EXPECT_EQ(info.backupFlag1.Text(), "x");
    EXPECT_EQ(info.backupFlag3.Text(), "");
}

// Moving the clock one day past the row's init date makes the initialisation check fail, so Entry
// returns 0 without calling the opener.
TEST_F(EntryTest, RefusesWhenTheBackOfficeIsNotInitialisedToday) {
    host.clock.Set(20261213, 80000);
    EXPECT_EQ(Entry(&host.context, openWindow), 0);
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].text, "系统未初始化！"_gbk);
    EXPECT_EQ(windowsOpened, 0);
}

TEST_F(EntryTest, OtherMenuIdsAreRefusedWithTheirSignedNumber) {
    // The menu id is stored as 16 bits and shown as a signed number: 795 stays "795", while 65535
    // wraps to "-1".
    for (auto [menuId, shown] : {std::pair{795, "795"}, std::pair{65535, "-1"}}) {
        host.ui.Clear();
        host.context.menuId = static_cast<std::uint16_t>(menuId);
        EXPECT_EQ(Entry(&host.context, openWindow), 0);
        ASSERT_EQ(host.ui.Boxes().size(), 1u);
        EXPECT_EQ(host.ui.Boxes()[0].text, "该模块不可用 MenuID: "_gbk + shown);
    }
}

// The systeminfo answer has its field but no rows. initDate is preset to 1 to show that a failed
// load leaves the fields alone, and to show the error box coming before the not-initialised box.
TEST(EntryWithoutSystemRowTest, ShowsTheMissingRowThenRefuses) {
    HostFixture host{SqlTable().On("systeminfo", Rows{{"l_init_date"}, {}})};
    host.systemInfo.initDate = 1;
    EXPECT_EQ(Entry(&host.context, {}), 0);
    ASSERT_EQ(host.ui.Boxes().size(), 2u);
    EXPECT_EQ(host.ui.Boxes()[0].kind, MessageKind::Error);
    EXPECT_EQ(host.ui.Boxes()[0].text, "系统信息不存在"_gbk);
    EXPECT_EQ(host.ui.Boxes()[1].text, "系统未初始化！"_gbk);
    EXPECT_FALSE(host.systemInfo.loaded);
    EXPECT_EQ(host.systemInfo.initDate, 1);  // the fields keep what they had
}

TEST(EntryWithoutSystemRowTest, ABackupFailureLeavesTheSystemRowLoaded) {
    // The handler refuses only the backup query, with code 5. The system row still loads, the init
    // check still passes, and the refusal's error_info text is shown once.
    HostFixture host{[](const ScriptedClient::Request& request) {
        if (request.Sql().find("qxbackup") != std::string::npos) {
            return ScriptedClient::Refusal(5, "表不存在"_gbk);
        }
        return ScriptedClient::Success(SystemRow(20261212));
    }};
    EXPECT_TRUE(IsSystemInitialised(host.systemInfo));
    EXPECT_TRUE(host.systemInfo.loaded);
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].text, "表不存在"_gbk);
}

TEST(EntryWithoutSystemRowTest, GetInitDateLoadsOnlyOnce) {
    HostFixture host{SqlTable().On("systeminfo", SystemRow(20261212))};
    // GetInitDate takes no context and reaches the system information through the host context
    // that HostFixture installed.
    EXPECT_EQ(GetInitDate(), 20261212);
    EXPECT_EQ(GetLastInitDate(host.systemInfo), 20261211);
    // The later GetLastInitDate call sends no request because the information is already marked
    // loaded.
    EXPECT_EQ(host.client.Requests().size(), 2u);  // one load: system row and backup flags
}

TEST(OrganIniTest, IsTheSameObjectOnEveryCall) {
    EXPECT_EQ(&OrganIni(), &OrganIni());
    // The last 11 characters of the path are compared because that is the length of the INI file
    // name.
    EXPECT_EQ(OrganIni().FileName().substr(OrganIni().FileName().size() - 11), "DaRezur.INI");
}

}  // namespace
}  // namespace vesk
