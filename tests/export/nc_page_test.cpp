/*
 * Tests the page that edits the NC export's settings. ReadNcPage returns nine texts, WriteNcPage
 * checks them and stores them in section InterfaceFile5 of DaRezur.INI, and ReadNcExportSettings
 * reads that section back for the export. Each test runs inside a HostFixture whose scripted
 * client answers the back-office queries that fill the page's project and department lists. The
 * tests cover defaults, round trips, keeping stored codes the lists do not show, and refusing
 * invalid dates or over-long lists without touching what was saved.
 */
#include "export/nc_page.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/text.h"
#include "context/host.h"
#include "export/nc_settings.h"
#include "support/error_text.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

TEST(NcPageTest, DatesDefaultToTodayAndTheNineTextsAreStoredAsTheyStand) {
    test::HostFixture host{
        [](const test::ScriptedClient::Request&) { return test::ScriptedClient::Success(); }};
    auto texts = ReadNcPage();
    // With nothing stored, both dates read back as the same day, 20261212, while the other texts
    // are empty.
    EXPECT_EQ(texts[kNcStartDate], "20261212");
    EXPECT_EQ(texts[kNcEndDate], "20261212");
    EXPECT_EQ(texts[kNcProject], "");
    EXPECT_EQ(texts[kNcFirstFile + 4], "");

    // The text at kNcFirstFile (index 4) is stored as file1 and the last two as file6 and file7,
    // as the reads below check.
    texts = {"20261201", "20261231", "1,3", "2", "d:\\nc\\zqdm_YYYYMMDD.txt", "", "", "x", "y"};
    WriteNcPage(texts);
    const IniFile ini(GetExePath() + "DaRezur.INI");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "Project", ""), "1,3");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file1", ""), "d:\\nc\\zqdm_YYYYMMDD.txt");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file6", ""), "x");
    EXPECT_EQ(ini.ReadString("InterfaceFile5", "file7", ""), "y");
    EXPECT_EQ(ReadNcPage(), texts);
    // What the page stored is what the export runs with.
    const NcExportSettings settings = ReadNcExportSettings(ini);
    // The date texts come back as integers, and the department list "2" comes back as text.
    EXPECT_EQ(settings.StartDate, 20261201);
    EXPECT_EQ(settings.EndDate, 20261231);
    EXPECT_EQ(settings.Department, "2");
    EXPECT_EQ(settings.file1, texts[kNcFirstFile]);
    EXPECT_EQ(settings.file7, "y");
}

// The back office of the page's lists: the operator sees projects 1, 2 and 3, and there are
// departments 1 and 2.
test::ScriptedClient::Answer ListsBackOffice(const test::ScriptedClient::Request& request) {
    // Queries are told apart by the function number 6900 and the table named in their SQL; any
    // other request succeeds with no rows.
    if (request.function == 6900 && request.Sql().find("opprojects") != std::string::npos) {
        return test::ScriptedClient::Success(test::Rows{{"l_project_id", "vc_project_name"},
                                                        {{std::int32_t{1}, "甲"_gbk},
                                                         {std::int32_t{2}, "乙"_gbk},
                                                         {std::int32_t{3}, "丙"_gbk}}});
    }
    if (request.function == 6900 && request.Sql().find("departmentinfo") != std::string::npos) {
        return test::ScriptedClient::Success(
            test::Rows{{"l_department_no", "vc_department_no", "vc_department_name"},
                       {{std::int32_t{1}, "1", "一部"_gbk}, {std::int32_t{2}, "2", "二部"_gbk}}});
    }
    return test::ScriptedClient::Success();
}

TEST(NcPageTest, CodesTheListsDoNotShowAreKept) {
    test::HostFixture host{ListsBackOffice};
    const IniFile ini(GetExePath() + "DaRezur.INI");
    struct Case {
        std::string storedProject, chosenProject, project;
        std::string storedDepartment, chosenDepartment, department;
    };
    // In the second case the lists show projects 1, 2 and 3, so the stored 1 and 3 give way to the
    // chosen 2, while 99, which no list shows, is kept after it: 2,99. Spaces in stored codes are
    // dropped, so "99, 98" becomes 99,98.
    const Case cases[] = {
        {"1,3,99", "1,3", "1,3,99", "2,77", "2", "2,77"},
        {"1,3,99", "2", "2,99", "2,77", "", "77"},
        {"99, 98", "", "99,98", "", "1,2", "1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedProject + " / " + c.chosenProject);
        // Seeds the stored texts directly, so that WriteNcPage meets codes its lists do not show.
        WriteNcExportTexts(OrganIni(), {"20261201", "20261231", c.storedProject, c.storedDepartment,
                                        "", "", "", "", ""});
        WriteNcPage(
            {"20261201", "20261231", c.chosenProject, c.chosenDepartment, "", "", "", "", ""});
        EXPECT_EQ(ini.ReadString("InterfaceFile5", "Project", ""), c.project);
        EXPECT_EQ(ini.ReadString("InterfaceFile5", "Department", ""), c.department);
    }
}

TEST(NcPageTest, DatesThatAreNoDaysAndListsTooLongAreNotSaved) {
    test::HostFixture host{ListsBackOffice};
    const NcPageTexts saved = {"20261201", "20261231", "1", "2", "a", "", "", "", ""};
    WriteNcPage(saved);
    std::string longList = "1";
    // Appends codes until the list is longer than kNcListLimit, so the expected error reports the
    // list's actual length.
    for (int code = 1000; longList.size() <= kNcListLimit; ++code) {
        longList += "," + std::to_string(code);
    }
    struct Case {
        const char* name;
        NcPageTexts texts;
        std::string error;
    };
    const Case cases[] = {
        {"a bad month",
         {"20261340", "20261231", "1", "", "", "", "", "", ""},
         "用友NC数据导出的日期无效：StartDate=20261340，EndDate=20261231"},
        {"an empty end",
         {"20261201", "", "1", "", "", "", "", "", ""},
         "用友NC数据导出的日期无效：StartDate=20261201，EndDate="},
        {"seven digits",
         {"2026121", "20261231", "1", "", "", "", "", "", ""},
         "用友NC数据导出的日期无效：StartDate=2026121，EndDate=20261231"},
        {"a project list too long",
         {"20261201", "20261231", longList, "", "", "", "", "", ""},
         "项目编号有" + std::to_string(longList.size()) + "个字符，超过255个字符，请减少所选的项"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::ErrorOf([&] { WriteNcPage(c.texts); }), c.error);
        // Each refused write leaves the texts saved before it unchanged.
        EXPECT_EQ(ReadNcPage(), saved);
    }
}

}  // namespace
}  // namespace vesk
