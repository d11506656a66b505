/*
 * Tests the T-SQL rewriter in three ways: RewriteTsql turns a batch into statements that
 * DescribePlan prints one per line, it refuses with a reason what it cannot carry over, and
 * ShapeOfBatch lifts literals out of a batch as numbered parameters. Each test loops over a table
 * of named cases, so one failing case is reported under its name and the others still run. Plans
 * are compared after Squeeze, so only tokens and line breaks matter. Refusals are compared byte
 * for byte as GBK: a fixed prefix followed by the reason.
 */
#include "backoffice/sql_rewriter.h"

#include <gtest/gtest.h>

#include <regex>

#include "backoffice/sql_shape.h"
#include "common/error.h"
#include "common/text.h"

namespace vesk::backoffice {
namespace {

// Runs of blanks as one blank, none before "," and ")" or after "(", so that expectations need
// not copy the module's spacing.
std::string Squeeze(const std::string& text) {
    // Tabs and carriage returns count as blanks; newlines are kept because they separate
    // statements.
    std::string out = std::regex_replace(text, std::regex("[ \t\r]+"), " ");
    // Trace of "f( a , b )\n": this step gives "f( a, b) \n", the next "f(a, b) \n", and the one
    // after "f(a, b)\n". Blanks inside quoted literals are squeezed too, which is harmless because
    // both sides of a comparison go through it.
    out = std::regex_replace(out, std::regex(" ?([,)]) ?"), "$1 ");
    out = std::regex_replace(out, std::regex("\\( "), "(");
    out = std::regex_replace(out, std::regex(" \n"), "\n");
    out = std::regex_replace(out, std::regex("  +"), " ");
    return out;
}

// sqlite holds the expected plan in the rewrite table and the bare reason of the refusal in the
// refusal table.
struct RewriteCase {
    const char* name;
    const char* tsql;
    const char* sqlite;  // DescribePlan, squeezed
};

// Each case hides a trap: keywords inside quoted text, set used inside an update, a case … end
// nested in a statement, and both top and rowcount in one batch, where the smaller limit must win.
TEST(SqlRewriterTest, RewritesTheShapesTheModuleSends) {
    const RewriteCase cases[] = {
        {"isolation lines are dropped",
         " set transaction isolation level read uncommitted  SELECT c_backup_type, c_backup_flag  "
         "       FROM qxwinsql2..qxbackup  set transaction isolation level read committed ",
         "SELECT c_backup_type, c_backup_flag FROM qxwinsql2.qxbackup\n"},
        {"rowcount becomes a limit, nolock goes",
         " set rowcount 2000  select *  from derezuze2..intdictionary(nolock)  set rowcount 0 ",
         "select * from derezuze2.intdictionary LIMIT 2000\n"},
        {"rowcount ends at set rowcount 0",
         "set rowcount 5 select a from t set rowcount 0 select b from u",
         "select a from t LIMIT 5\nselect b from u\n"},
        {"alias = expression and isnull",
         "set rowcount 1 select vc_stock_code,  hgdays = isnull( ( select l_days from "
         "derezuze2..returnproperty where vc_stock_code = 'X' ), 0 ), vc_frozen_code from "
         "derezuze2..stockcodes where vc_stock_code = 'X' order by c_stock_type set rowcount 0",
         "select vc_stock_code, ifnull((select l_days from derezuze2.returnproperty where "
         "vc_stock_code = 'X'), 0) AS hgdays, vc_frozen_code from derezuze2.stockcodes where "
         "vc_stock_code = 'X' order by c_stock_type LIMIT 1\n"},
        {"top N, also in a subquery",
         "select top 1 l_assetgroup_id from derezuze2..workgroup b where x in (select top (3) y "
         "from z)",
         "select l_assetgroup_id from derezuze2.workgroup b where x in (select y from z LIMIT 3) "
         "LIMIT 1\n"},
        {"a page of the information database: top over a derived table, then the position",
         "select top 500 * from ( select c = case a.x when 'S' then '1' else '2' end, vc_pos_str "
         "= a.id from windzx..T a where a.k in ('S', 'Z') ) t where vc_pos_str > 'B1' order by "
         "vc_pos_str asc",
         "select * from (select case a.x when 'S' then '1' else '2' end AS c, a.id AS vc_pos_str "
         "from windzx.T a where a.k in ('S', 'Z')) t where vc_pos_str > 'B1' order by vc_pos_str "
         "asc LIMIT 500\n"},
        {"top and rowcount: the smaller wins", "set rowcount 10 select top 3 a from t",
         "select a from t LIMIT 3\n"},
        {"if not exists … begin Insert … end",
         "if not exists (select 1 from derezuze2..bondproperty Where c_exchange_type = '3' ) "
         " begin Insert derezuze2..bondproperty(c_exchange_type) Values( '3') end ",
         "IF NOT EXISTS select 1 from derezuze2.bondproperty Where c_exchange_type = '3'\n"
         " Insert into derezuze2.bondproperty(c_exchange_type) Values('3')\n"},
        {"if exists with else",
         "if exists (select 1 from t) update t set a = 1 else insert into t (a) values (1)",
         "IF EXISTS select 1 from t\n update t set a = 1\nELSE\n insert into t (a) values (1)\n"},
        {"keywords inside literals stay", "select 'set rowcount 5 top 1 a..b (nolock)' from t",
         "select 'set rowcount 5 top 1 a..b (nolock)' from t\n"},
        {"database.dbo.table and with (nolock)",
         "select a from derezuze2.dbo.stockcodes with (nolock) where b = N'国开'",
         "select a from derezuze2.stockcodes where b = '国开'\n"},
        {"case … end inside a statement",
         "select a from t order by case when a = 1 then 0 else 1 end, a set rowcount 0",
         "select a from t order by case when a = 1 then 0 else 1 end, a\n"},
        {"insert … select keeps its select", "insert into t (a) select b from u select c from v",
         "insert into t (a) select b from u\nselect c from v\n"},
        {"union stays one statement", "select a from t union all select b from u",
         "select a from t union all select b from u\n"},
        {"statements separated by semicolons", "delete from t; select 1;",
         "delete from t\nselect 1\n"},
        {"set inside update is not a batch setting", "update t set a = 'x' where b = 1",
         "update t set a = 'x' where b = 1\n"},
    };
    // An Error from one case becomes a failure under that case's name instead of ending the loop.
    for (const RewriteCase& c : cases) {
        try {
            // Both sides are squeezed, so an expectation may be written with any spacing.
            EXPECT_EQ(Squeeze(DescribePlan(RewriteTsql(c.tsql))), Squeeze(c.sqlite)) << c.name;
        } catch (const Error& error) {
            ADD_FAILURE() << c.name << ": " << Utf8(error.what());
        }
    }
}

// Each expected reason is checked after the common prefix; the two cases with twenty-digit numbers
// show that top and rowcount counts beyond 64 bits are refused and not wrapped around.
TEST(SqlRewriterTest, RefusesWhatItCannotRewriteFaithfully) {
    const RewriteCase cases[] = {
        {"variables", "select @x", "不支持变量@x"},
        {"declare", "declare @x int", "不支持变量@x"},
        {"exec", "exec sp_who", "不支持的语句“exec”"},
        {"begin without if", "begin select 1 end", "begin … end只能跟在if后面"},
        {"transactions", "begin tran", "不支持事务语句"},
        {"unknown set", "set ansi_nulls off", "不支持的set语句"},
        {"rowcount on update", "set rowcount 1 update t set a = 1",
         "set rowcount不能用于update和delete"},
        {"top percent", "select top 5 percent a from t", "不支持top … percent / with ties"},
        {"unterminated literal", "select 'abc", "字符串没有结束"},
        {"unbalanced", "select (a from t", "括号不配对"},
        {"if without begin's end", "if exists (select 1) begin select 2", "begin没有对应的end"},
        {"stray end", "select 1 end", "end没有对应的begin"},
        {"not a statement", "42", "无法识别的语句开头“42”"},
        {"a top beyond 64 bits", "select top 99999999999999999999 a from t",
         "top后面的数99999999999999999999太大"},
        {"a rowcount beyond 64 bits", "set rowcount 99999999999999999999 select a from t",
         "set rowcount后面的数99999999999999999999太大"},
    };
    // The prefix is already GBK through _gbk; the reason is converted with Gbk, and what() is
    // compared raw, so the bytes must match exactly.
    const std::string prefix = "SQL执行错误：无法转换的SQL："_gbk;
    for (const RewriteCase& c : cases) {
        try {
            RewriteTsql(c.tsql);
            // Reaching this line means the batch was accepted, which counts as a failure.
            ADD_FAILURE() << c.name << " was rewritten";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), prefix + Gbk(c.sqlite)) << c.name;
        }
    }
}

// Nesting as deep as this once used up the stack of the thread that rewrote it.
TEST(SqlRewriterTest, RefusesNestingBeyondAHundredLevels) {
    // nested(2) gives "select ((1))": depth opening parentheses, the 1, then as many closing ones.
    const auto nested = [](std::size_t depth) {
        return "select " + std::string(depth, '(') + "1" + std::string(depth, ')');
    };
    // One hundred levels is the deepest accepted, and it comes back unchanged.
    EXPECT_EQ(DescribePlan(RewriteTsql(nested(100))), nested(100) + "\n");
    const std::string refusal = "SQL执行错误：无法转换的SQL：括号嵌套超过100层"_gbk;
    // 101 is just past the limit, and 60000 is far past it; both must end in the same refusal.
    for (std::size_t depth : {101u, 60000u}) {
        try {
            RewriteTsql(nested(depth));
            ADD_FAILURE() << depth << " levels were rewritten";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), refusal) << depth;
        }
    }
    std::string ifs;
    // Each "if exists (select 1)" takes the next one as its body, so 60000 of them nest 60000
    // deep.
    for (int i = 0; i < 60000; ++i) {
        ifs += "if exists (select 1) ";
    }
    try {
        RewriteTsql(ifs + "select 2");
        ADD_FAILURE() << "nested ifs were rewritten";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "SQL执行错误：无法转换的SQL：if嵌套超过100层"_gbk);
    }
    // Many groups side by side are no nesting.
    std::string wide = "select 1";
    // Twenty thousand "(1)" groups side by side never go past one level, so the batch is accepted
    // whatever its length.
    for (int i = 0; i < 20000; ++i) {
        wide += " + (1)";
    }
    // The size of RewriteTsql's result is its number of statements, here one.
    EXPECT_EQ(RewriteTsql(wide).size(), 1u);
}

// literals lists the values bound to ?1, ?2 and so on, in order, in the form Describe produces.
struct ShapeCase {
    const char* name;
    const char* tsql;
    const char* shape;     // nullptr: the batch has no shape
    const char* literals;  // "i:5 s:it's", the value of ?1 first
};

// Texts appear as they would be bound, with no quotes and with doubled quotes already undone, so
// 'it''s' reads "s:it's".
std::string Describe(const std::vector<SqlLiteral>& literals) {
    std::string out;
    for (const SqlLiteral& literal : literals) {
        // The blank goes only between entries, so a single literal reads "i:7" and none reads "".
        out += out.empty() ? "" : " ";
        if (const auto* number = std::get_if<std::int64_t>(&literal)) {
            out += "i:" + std::to_string(*number);
        } else {
            out += "s:" + std::get<std::string>(literal);
        }
    }
    return out;
}

// A sign stays in the shape text and the bound number has none ("-5" becomes "-?1" and i:5);
// decimals, exponents, hex and oversized numbers give no shape at all.
TEST(SqlRewriterTest, ShapesTakeOutOnlyLiteralsThatABoundValueStandsFor) {
    const ShapeCase cases[] = {
        {"the stock-code lookup",
         "select vc_stock_code from derezuze2..stockcodes where c_exchange_type = '6'  and "
         "vc_report_code = '900123'",
         "select vc_stock_code from derezuze2..stockcodes where c_exchange_type = ?1  and "
         "vc_report_code = ?2",
         "s:6 s:900123"},
        {"a text that looks like a number stays a text, quotes are undone",
         "update t set a = '007' where b = 'it''s' and c = N'国开'",
         "update t set a = ?1 where b = ?2 and c = ?3", "s:007 s:it's s:国开"},
        {"negative numbers keep their sign in the text", "select a from t where b = -5 or c < +7",
         "select a from t where b = -?1 or c < +?2", "i:5 i:7"},
        {"IN lists and VALUES rows", "insert into t (a, b) values (1, 'x'), (-2, 'y')",
         "insert into t (a, b) values (?1, ?2), (-?3, ?4)", "i:1 s:x i:2 s:y"},
        {"an IN list", "select a from t where b in ('S', 'Z', 3)",
         "select a from t where b in (?1, ?2, ?3)", "s:S s:Z i:3"},
        {"counts, positions and function arguments stay",
         "set rowcount 5 select top 3 a, substr(b, 1, 2) from t where c = 7 group by 2 order by "
         "1, 2 set rowcount 0",
         "set rowcount 5 select top 3 a, substr(b, 1, 2) from t where c = ?1 group by 2 order by "
         "1, 2 set rowcount 0",
         "i:7"},
        {"SQLite's own limit and offset stay", "select a from t where b = 'x' limit 5 offset 2",
         "select a from t where b = ?1 limit 5 offset 2", "s:x"},
        {"a query inside parentheses is no list",
         "select a from t where b in (select top (2) c from u where d = 'x' order by 1, 2)",
         "select a from t where b in (select top (2) c from u where d = ?1 order by 1, 2)", "s:x"},
        {"NULL is no literal", "select a from t where b = null", nullptr, ""},
        {"decimals, exponents and numbers beyond 64 bits stay",
         "select a from t where b = 1.5 or c = 1e3 or d = 99999999999999999999", nullptr, ""},
        {"a number that runs into a name stays", "select a from t where b = 0x1F", nullptr, ""},
        {"a batch with parameters of its own", "select a from t where b = ? and c = 'x'", nullptr,
         ""},
        {"a batch the rewriter refuses", "select a from t where b = 'x", nullptr, ""},
    };
    for (const ShapeCase& c : cases) {
        const std::optional<BatchShape> shape = ShapeOfBatch(c.tsql);
        if (c.shape == nullptr) {
            // gtest evaluates the streamed message only when the expectation fails, which is only
            // when shape holds a value, so shape->text is read only then.
            EXPECT_FALSE(shape) << c.name << ": " << shape->text;
            continue;
        }
        // ASSERT ends the test on failure, so the next two lines never read an empty optional.
        ASSERT_TRUE(shape) << c.name;
        EXPECT_EQ(shape->text, c.shape) << c.name;
        EXPECT_EQ(Describe(shape->literals), c.literals) << c.name;
    }
}

TEST(SqlRewriterTest, AnEmptyBatchHasNoStatement) {
    // A batch holding only isolation-level settings has no statement left once those lines are
    // dropped, just like an empty batch.
    EXPECT_TRUE(RewriteTsql("").empty());
    EXPECT_TRUE(RewriteTsql(" set transaction isolation level read committed ").empty());
}

}  // namespace
}  // namespace vesk::backoffice
