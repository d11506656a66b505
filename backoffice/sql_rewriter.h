#pragma once

#include <string>
#include <string_view>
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

// The statements of a plan in order, branches inlined with "IF [NOT] EXISTS" markers; for tests
// and diagnostics.
std::string DescribePlan(const SqlPlan& plan);

}  // namespace vesk::backoffice
