#include "tasks/task_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/text.h"
#include "support/backoffice_fixture.h"

namespace vesk {
namespace {

// A task type the table does not know runs as a file import of nothing: an index weight or NC
// task missing from it would log a file error instead of running.
TEST(TaskKindsTest, EveryTaskTypeOfTheDemoBackOfficeHasItsOwnKind) {
    test::TestBackOffice backOffice;
    auto client = backOffice.Connect();
    auto types = test::ExchangeSql(
        *client,
        "select c_value from derezuze2..dictionary where l_key = 100101 and c_value <> '!'");
    ASSERT_EQ(types.returnCode, 0) << Utf8(types.errorText);
    auto& rows = types.Rows();
    ASSERT_GT(rows.RowCount(), 0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string code = rows.FieldByName("c_value").GetAsString();
        EXPECT_EQ(TaskKindOf(code).code, code);
    }
}

// Two rules that look alike and are not: a start needs no file for the tasks that read none, and
// the settings dialog hides the path of others.
TEST(TaskKindsTest, NeedingAFileAndShowingThePathAreSeparateRules) {
    std::set<std::string> withoutFile;
    std::set<std::string> pathHidden;
    for (const TaskKind& kind : TaskKinds()) {
        if (!kind.needsFile) {
            withoutFile.emplace(kind.code);
        }
        if (!kind.pathShown) {
            pathHidden.emplace(kind.code);
        }
    }
    EXPECT_EQ(withoutFile, (std::set<std::string>{"5", "6", "9"}));
    EXPECT_EQ(pathHidden, (std::set<std::string>{"5", "6", "7"}));

    const TaskKind& other = TaskKindOf("B");
    EXPECT_EQ(other.operation, TaskOperation::FileImport);
    EXPECT_TRUE(other.needsFile);
    EXPECT_TRUE(other.pathShown);
    EXPECT_EQ(other.page, FamilyPage::None);
    EXPECT_EQ(other.data, ImportedData::None);
}

}  // namespace
}  // namespace vesk
