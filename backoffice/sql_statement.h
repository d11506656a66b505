#pragma once

#include <vector>

#include "backoffice/sql_lexer.h"

// The rewrites within one statement of a T-SQL batch: names, table hints, isnull, Insert
// without into, `alias = expression` and `top N` (docs/backoffice.md lists them). Which tokens
// form a statement is the batch parser's business (sql_rewriter.cpp).
namespace vesk::backoffice::tsql {

// The SQLite text of one statement's tokens, trimmed; `rowLimit` > 0 (set rowcount) adds a LIMIT
// to its first select. Refuses, through Refuse, what it cannot rewrite faithfully.
std::string RewriteStatement(const std::vector<Token>& tokens, long long rowLimit);

}  // namespace vesk::backoffice::tsql
