#include <gtest/gtest.h>

#include "backoffice/database.h"
#include "backoffice/request_row.h"
#include "backoffice/schema.h"
#include "common/error.h"
#include "common/text.h"
#include "support/temp_dir.h"

// A request's unit of work holds derezuze2's write lock from its start, so that two requests
// never find out half-way through that both want to write; the other databases of the folder
// stay free for writers.
namespace vesk::backoffice {
namespace {

// True when `other` can take the write lock of `schema` now (it does not wait).
bool CanWrite(Database& other, const char* schema) {
    try {
        other.Exec(std::string("BEGIN; DELETE FROM ") + schema + ".qxbackup WHERE 0");
        other.Exec("ROLLBACK");
        return true;
    } catch (const Error& error) {
        other.Exec("ROLLBACK");
        EXPECT_EQ(Utf8(error.what()), "SQL执行错误：database is locked");
        return false;
    }
}

TEST(RequestTransactionTest, HoldsTheWriteLockOfDerezuze2FromItsStart) {
    struct Case {
        const char* name;
        bool schema;  // false: no derezuze2.systeminfo to take the lock through
        bool otherDatabaseFree;
    };
    const Case cases[] = {
        {"the back office's tables", true, true},
        {"a folder without them: every database is locked", false, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        Database database(dir.Path(), true);
        database.Exec("CREATE TABLE derezuze2.qxbackup (a); CREATE TABLE qxwinsql2.qxbackup (a)");
        if (c.schema) {
            database.Exec("CREATE TABLE derezuze2.systeminfo (a)");
        }
        Database other(dir.Path(), false);
        other.Exec("PRAGMA busy_timeout = 0");
        {
            RequestTransaction transaction(database);
            EXPECT_FALSE(CanWrite(other, "derezuze2")) << c.name;
            EXPECT_EQ(CanWrite(other, "qxwinsql2"), c.otherDatabaseFree) << c.name;
            database.Execute("INSERT INTO derezuze2.qxbackup VALUES (1)", {});
            transaction.Commit();
        }
        EXPECT_TRUE(CanWrite(other, "derezuze2")) << c.name;
        const SqlRows rows = other.Query("SELECT count(*) FROM derezuze2.qxbackup");
        EXPECT_EQ(std::get<std::int32_t>(rows.values.at(0)), 1) << c.name;
    }
}

}  // namespace
}  // namespace vesk::backoffice
