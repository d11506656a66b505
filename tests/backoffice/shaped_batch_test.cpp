/*
 * Runs T-SQL batches through Database::RunBatch on a fresh folder that holds the back office's
 * schema plus a small shapes table, and compares a one-line rendering of each answer, or of its
 * refusal, with an expected string. The fixture builds the table once per test. ExpectAnswers
 * walks the list in order for a number of rounds, so later batches, and every batch in a later
 * round, run after the others have already gone through the database. Refusals are caught as Error
 * and compared by their message after it is turned from GBK into UTF-8.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "backoffice/database.h"
#include "backoffice/schema.h"
#include "common/error.h"
#include "common/text.h"
#include "support/temp_dir.h"

// Batches that differ only in literals share one rewrite and one prepared statement, with the
// literals bound. Batches of one shape run here one after another, each after the others have
// filled the caches, and each must give its own answer, or its own refusal.
namespace vesk::backoffice {
namespace {

// Values are written flat, row after row, with no mark between rows: two rows (1, 1.5) and (7,
// 3.0) under l_key and en_value read "[l_key][en_value] 1 1.5 7 3.0 (2 rows)".
std::string Describe(const SqlRows& rows) {
    std::string out;
    for (const std::string& column : rows.columns) {
        out += "[" + Utf8(column) + "]";
    }
    // A value of none of the three handled kinds adds only its leading blank.
    for (const PacketValue& value : rows.values) {
        out += " ";
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            out += std::to_string(*number);
        } else if (const auto* floating = std::get_if<PacketFloat>(&value)) {
            // One decimal always, so a stored 0 reads "0.0" and -5 reads "-5.0", which lets an
            // expectation tell a REAL column from an integer one.
            out += fmt::format("{:.1f}", floating->value);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            out += "'" + Utf8(*text) + "'";
        }
    }
    // The count comes from rowCount rather than from the values, so an empty answer still reads
    // "(0 rows)" after its column names.
    return out + fmt::format(" ({} rows)", rows.rowCount);
}

// The batch is UTF-8 and is converted to GBK only when it runs; answer is compared whole, not by
// prefix.
struct BatchCase {
    std::string batch;
    const char* answer;  // Describe's text, or "refused: " and the error
};

class ShapedBatchTest : public ::testing::Test {
  protected:
    // dir_ is declared before database_, and members are built in declaration order, so
    // dir_.Path() already exists when database_ opens it.
    ShapedBatchTest() : database_(dir_.Path(), true) {
        // The rows give each test a trap: '007' looks like the number 7, 'it''s' holds a quote,
        // key 3 has NULLs, and v_any holds 1 in row 1 but '1' in row 7, so binding an integer
        // instead of a text would return the wrong key.
        CreateSchema(database_);
        // v_any has no type, so that 1 and '1' stay apart; c_text is text, l_key an integer.
        database_.Exec(
            "CREATE TABLE derezuze2.shapes (l_key INTEGER, c_text TEXT, v_any, en_value REAL);"
            "INSERT INTO derezuze2.shapes VALUES (1, '1', 1, 1.5), (2, 'it''s', '2', -5),"
            " (-5, '007', 7, 0), (3, NULL, NULL, 2), (7, '7', '1', 3)");
    }

    // Runs the batches in order, twice, so that the first of each shape also runs from a cache.
    void ExpectAnswers(const std::vector<BatchCase>& cases, int rounds = 2) {
        // With two rounds, every batch's first run in the second round comes after the same batch
        // has already run once.
        for (int round = 0; round < rounds; ++round) {
            for (const BatchCase& c : cases) {
                std::string answer;
                try {
                    // RunBatch takes GBK text and answers with GBK names and texts, which Describe
                    // turns back into UTF-8.
                    answer = Describe(database_.RunBatch(Gbk(c.batch)));
                } catch (const Error& error) {
                    answer = "refused: " + Utf8(error.what());
                }
                // The batch is printed with a failure, since several cases can share the same
                // expected text.
                EXPECT_EQ(answer, c.answer) << c.batch;
            }
        }
    }

    test::TempDir dir_;
    Database database_;
};

// Traced through the rows: c_text = '7' finds only key 7 (en_value 3.0), not key -5 whose text is
// '007'; en_value > 0 keeps keys 1, 3 and 7, so rowcount 2 gives 1 3 and rowcount 4 still gives
// three rows; the two case columns differ only by their literal and so must keep different names.
TEST_F(ShapedBatchTest, BatchesOfOneShapeGiveTheirOwnAnswers) {
    // Texts that look like numbers or hold quotes; signed numbers; a number and a text of the
    // same digits; NULL; IN lists; column positions, top and set rowcount, which stay in the
    // text; an alias; a column named by its expression, which holds the literal.
    ExpectAnswers({
        {"select l_key, en_value from derezuze2..shapes where c_text = '1'",
         "[l_key][en_value] 1 1.5 (1 rows)"},
        {"select l_key, en_value from derezuze2..shapes where c_text = '007'",
         "[l_key][en_value] -5 0.0 (1 rows)"},
        {"select l_key, en_value from derezuze2..shapes where c_text = '7'",
         "[l_key][en_value] 7 3.0 (1 rows)"},
        {"select l_key, en_value from derezuze2..shapes where c_text = 'it''s'",
         "[l_key][en_value] 2 -5.0 (1 rows)"},
        {"select l_key, en_value from derezuze2..shapes where c_text = 'x'",
         "[l_key][en_value] (0 rows)"},
        {"select c_text from derezuze2..shapes where l_key = 1", "[c_text] '1' (1 rows)"},
        {"select c_text from derezuze2..shapes where l_key = -5", "[c_text] '007' (1 rows)"},
        {"select c_text from derezuze2..shapes where l_key = - 5", "[c_text] '007' (1 rows)"},
        {"select c_text from derezuze2..shapes where l_key = 2", "[c_text] 'it's' (1 rows)"},
        {"select l_key from derezuze2..shapes where v_any = 1", "[l_key] 1 (1 rows)"},
        {"select l_key from derezuze2..shapes where v_any = '1'", "[l_key] 7 (1 rows)"},
        {"select l_key from derezuze2..shapes where v_any = 2", "[l_key] (0 rows)"},
        {"select l_key from derezuze2..shapes where v_any = '2'", "[l_key] 2 (1 rows)"},
        {"select l_key from derezuze2..shapes where v_any = null", "[l_key] (0 rows)"},
        {"select l_key from derezuze2..shapes where l_key in (1, -5, 7) order by 1",
         "[l_key] -5 1 7 (3 rows)"},
        {"select l_key from derezuze2..shapes where l_key in (2, 3, 4) order by 1",
         "[l_key] 2 3 (2 rows)"},
        {"select l_key from derezuze2..shapes where c_text in ('1', '007') order by 1 desc",
         "[l_key] 1 -5 (2 rows)"},
        {"select top 1 l_key from derezuze2..shapes where en_value > 0 order by l_key",
         "[l_key] 1 (1 rows)"},
        {"select top 3 l_key from derezuze2..shapes where en_value > 1 order by l_key",
         "[l_key] 1 3 7 (3 rows)"},
        {"set rowcount 2 select l_key from derezuze2..shapes where en_value > 0 order by 1 set "
         "rowcount 0",
         "[l_key] 1 3 (2 rows)"},
        {"set rowcount 4 select l_key from derezuze2..shapes where en_value > 0 order by 1 set "
         "rowcount 0",
         "[l_key] 1 3 7 (3 rows)"},
        {"select flag = l_key + 1 from derezuze2..shapes where l_key = 1", "[flag] 2 (1 rows)"},
        {"select flag = l_key + 1 from derezuze2..shapes where l_key = 3", "[flag] 4 (1 rows)"},
        {"select case when l_key = 1 then 'y' else 'n' end from derezuze2..shapes where l_key < 3",
         "[case when l_key = 1 then 'y' else 'n' end] 'y' 'n' 'n' (3 rows)"},
        {"select case when l_key = 2 then 'y' else 'n' end from derezuze2..shapes where l_key < 3",
         "[case when l_key = 2 then 'y' else 'n' end] 'n' 'y' 'n' (3 rows)"},
    });
}

// One round only: the batches write, and a second round would find keys 20, 21 and 30 to 33
// already present and answer differently. The third batch relies on the first: key 20 exists, so
// its insert is skipped and no row has c_text 'c'.
TEST_F(ShapedBatchTest, WritesAndBranchesOfOneShapeDoTheirOwnWork) {
    ExpectAnswers(
        {
            {"if not exists (select 1 from derezuze2..shapes where l_key = 20) insert into "
             "derezuze2..shapes (l_key, c_text) values (20, 'a') select count(*) from "
             "derezuze2..shapes where l_key = 20 and c_text = 'a'",
             "[count(*)] 1 (1 rows)"},
            {"if not exists (select 1 from derezuze2..shapes where l_key = 21) insert into "
             "derezuze2..shapes (l_key, c_text) values (21, 'b') select count(*) from "
             "derezuze2..shapes where l_key = 21 and c_text = 'b'",
             "[count(*)] 1 (1 rows)"},
            {"if not exists (select 1 from derezuze2..shapes where l_key = 20) insert into "
             "derezuze2..shapes (l_key, c_text) values (20, 'c') select count(*) from "
             "derezuze2..shapes where l_key = 20 and c_text = 'c'",
             "[count(*)] 0 (1 rows)"},
            {"update derezuze2..shapes set c_text = 'u' where l_key = 21 select l_key, c_text from "
             "derezuze2..shapes where l_key >= 20 order by 1",
             "[l_key][c_text] 20 'a' 21 'u' (2 rows)"},
            {"update derezuze2..shapes set c_text = 'it''s' where l_key = 20 select l_key, c_text "
             "from derezuze2..shapes where l_key >= 20 order by 1",
             "[l_key][c_text] 20 'it's' 21 'u' (2 rows)"},
            {"insert into derezuze2..shapes (l_key, c_text) values (30, 'p'), (31, 'q') select "
             "l_key, c_text from derezuze2..shapes where l_key >= 30 order by 1",
             "[l_key][c_text] 30 'p' 31 'q' (2 rows)"},
            {"insert into derezuze2..shapes (l_key, c_text) values (32, 'r'), (33, 's') select "
             "l_key, c_text from derezuze2..shapes where l_key >= 30 order by 1",
             "[l_key][c_text] 30 'p' 31 'q' 32 'r' 33 's' (4 rows)"},
        },
        1);
}

// Each pair differs only in a literal, so the second of a pair has the same shape as the first,
// and it must still produce its own refusal.
TEST_F(ShapedBatchTest, RefusalsOfOneShapeAreEachBatchsOwn) {
    // The last batch shows that a failing statement undid the insert before it.
    ExpectAnswers({
        {"select l_key from derezuze2..nosuch where l_key = 1",
         "refused: SQL执行错误：no such table: derezuze2.nosuch"},
        {"select l_key from derezuze2..nosuch where l_key = 2",
         "refused: SQL执行错误：no such table: derezuze2.nosuch"},
        {"select l_key from derezuze2..shapes where nosuch = 'x'",
         "refused: SQL执行错误：no such column: nosuch"},
        {"select l_key from derezuze2..shapes where nosuch = 'y'",
         "refused: SQL执行错误：no such column: nosuch"},
        {"insert into derezuze2..shapes (l_key) values (40) select x from nosuch where a = 1",
         "refused: SQL执行错误：no such table: nosuch"},
        {"insert into derezuze2..shapes (l_key) values (41) select x from nosuch where a = 2",
         "refused: SQL执行错误：no such table: nosuch"},
        {"select count(*) from derezuze2..shapes where l_key >= 40", "[count(*)] 0 (1 rows)"},
    });
}

}  // namespace
}  // namespace vesk::backoffice
