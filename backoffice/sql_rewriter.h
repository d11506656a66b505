#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Turns the T-SQL batches that the module sends (functions 6900 and 6901) into SQLite
// statements. It knows exactly the shapes listed in docs/backoffice.md and refuses everything
// else by throwing vesk::Error "SQL执行错误：无法转换的SQL：…" rather than guessing.
//
// Works on UTF-8 text (the server converts the GBK request first); literals and quoted names are
// never changed.
namespace vesk::backoffice {

// One node of a rewritten batch: a statement, or an `if [not] exists (query)` with its branches.
struct SqlNode {
    enum class Kind { Statement, If };
    Kind kind = Kind::Statement;

    // Statement: SQLite text of exactly one statement; true when it is a query (returns rows).
    std::string sql;
    bool isQuery = false;

    // If: the branch `then` runs when the query `condition` returns a row (`negate`: no row).
    std::string condition;
    bool negate = false;
    std::vector<SqlNode> then;
    std::vector<SqlNode> otherwise;
};

using SqlPlan = std::vector<SqlNode>;

// Throws vesk::Error (GBK text) for a batch it cannot rewrite faithfully.
SqlPlan RewriteTsql(std::string_view utf8Batch);

// A literal taken out of a batch: a whole number or a text (UTF-8, quotes undone).
using SqlLiteral = std::variant<std::int64_t, std::string>;

// A batch with the literals that a bound value can stand for replaced by ?1, ?2, …: batches that
// differ only in such literals (the same lookup for another code) have the same shape, so one
// rewrite and one prepared statement serve them all. The shape's rewrite is a plan like
// RewriteTsql's, with the placeholders left in its statements for the literals to be bound to.
struct BatchShape {
    std::string text;
    std::vector<SqlLiteral> literals;  // the value of ?1 first
};

// nullopt when the batch has no literal to take out, holds parameters of its own, or is refused
// by the rewriter (which then refuses the batch itself, with its own words).
std::optional<BatchShape> ShapeOfBatch(std::string_view utf8Batch);

// The statements of a plan in order, branches inlined with "IF [NOT] EXISTS" markers; for tests
// and diagnostics.
std::string DescribePlan(const SqlPlan& plan);

}  // namespace vesk::backoffice
