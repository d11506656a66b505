/*
 * Rewrites the tokens of one statement into SQLite text in two passes. RewriteLocal first makes
 * token-level substitutions; the parenthesis pairs are then recomputed on its output, because
 * removing hints changes token positions. Emit walks that output, recursing into groups, turning
 * select lists and top into SQLite forms and adding the row limit. Trimmed removes the outer
 * whitespace that the kept blanks leave.
 */
#include "backoffice/sql_statement.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace vesk::backoffice::tsql {
namespace {

// database..table and database.dbo.table become database.table; table hints (nolock) go;
// isnull becomes ifnull; Insert without into gets into.
std::vector<Token> RewriteLocal(const std::vector<Token>& in) {
    std::vector<Token> out;
    out.reserve(in.size());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Token& t = in[i];
        // For example, "db..t" becomes "db.t".
        if (IsPunct(t, "..")) {
            out.push_back({Tok::Punct, ".", ""});
            continue;
        }
        // Only a ".dbo." with no blanks inside is collapsed, so "db.dbo.t" becomes "db.t".
        if (IsPunct(t, ".") && i + 2 < n && IsWord(in[i + 1], "dbo") && IsPunct(in[i + 2], ".")) {
            out.push_back({Tok::Punct, ".", ""});
            i += 2;
            continue;
        }
        if (IsPunct(t, "(")) {
            const std::size_t word = NextSig(in, i + 1, n);
            const std::size_t close = word < n ? NextSig(in, word + 1, n) : n;
            // Blanks inside the hint are allowed, as in "( nolock )". "t with (nolock) where"
            // becomes "t" followed by blanks and then "where". The pushed blank keeps the
            // neighbouring words apart.
            if (word < n && IsWord(in[word], "nolock") && close < n && IsPunct(in[close], ")")) {
                // Drop a "with" that introduced the hint.
                while (!out.empty() && out.back().kind == Tok::Space) {
                    out.pop_back();
                }
                if (!out.empty() && IsWord(out.back(), "with")) {
                    out.pop_back();
                }
                out.push_back({Tok::Space, " ", ""});
                i = close;
                continue;
            }
        }
        if (IsWord(t, "isnull")) {
            const std::size_t next = NextSig(in, i + 1, n);
            // Only a call is renamed; a column named isnull is left as it is.
            if (next < n && IsPunct(in[next], "(")) {
                out.push_back({Tok::Word, "ifnull", "ifnull"});
                continue;
            }
        }
        out.push_back(t);
    }
    // Insert without into.
    const std::size_t first = NextSig(out, 0, out.size());
    if (first < out.size() && IsWord(out[first], "insert")) {
        const std::size_t next = NextSig(out, first + 1, out.size());
        if (next < out.size() && !IsWord(out[next], "into")) {
            // The blank and "into" go just after "insert", so "insert t values" becomes "insert
            // into t values".
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                       {{Tok::Space, " ", ""}, {Tok::Word, "into", "into"}});
        }
    }
    return out;
}

// Words at depth 0 that close a select's list of output items.
bool EndsSelectList(const Token& t) {
    static constexpr std::string_view kWords[] = {"from",  "where",  "group",     "order", "having",
                                                  "union", "except", "intersect", "into",  "limit"};
    return t.kind == Tok::Word && std::any_of(std::begin(kWords), std::end(kWords),
                                              [&](std::string_view w) { return t.lower == w; });
}

// Emits tokens [lo, hi) as SQLite text: parenthesised groups recursively, select lists with
// `alias = expression` turned into `expression AS alias`, and `top N` turned into a LIMIT at the
// end of the select's scope (the group or the whole range). `rowLimit` > 0 adds a LIMIT to the
// first select of this level (set rowcount).
std::string Emit(const std::vector<Token>& t, const std::vector<std::size_t>& match, std::size_t lo,
                 std::size_t hi, long long rowLimit) {
    std::string out;
    std::optional<long long> topLimit;
    bool sawSelect = false;
    bool sawSetOperation = false;
    std::size_t i = lo;
    while (i < hi) {
        const Token& token = t[i];
        // A group is emitted by its own call with row limit 0, so a top inside it becomes a LIMIT
        // just before its ")".
        if (IsPunct(token, "(")) {
            const std::size_t close = MatchingParen(match, i, hi);
            out += "(" + Emit(t, match, i + 1, close, 0) + ")";
            i = close + 1;
            continue;
        }
        if (IsWord(token, "union") || IsWord(token, "except") || IsWord(token, "intersect")) {
            sawSetOperation = true;
        }
        // Tokens other than select, blanks included, are copied unchanged.
        if (!IsWord(token, "select")) {
            out += token.text;
            ++i;
            continue;
        }
        // A select: keyword, modifiers, then the list items up to the clause that ends it.
        const bool firstSelect = !sawSelect;
        sawSelect = true;
        out += token.text;
        ++i;
        for (;;) {
            const std::size_t next = NextSig(t, i, hi);
            if (next < hi && (IsWord(t[next], "distinct") || IsWord(t[next], "all"))) {
                out += " " + t[next].text;
                i = next + 1;
                continue;
            }
            // Accepts "top N" and "top (N)". Percent and with ties are refused, as is top on any
            // select after the first one at this level.
            if (next < hi && IsWord(t[next], "top")) {
                std::size_t count = NextSig(t, next + 1, hi);
                bool parenthesised = false;
                if (count < hi && IsPunct(t[count], "(")) {
                    parenthesised = true;
                    count = NextSig(t, count + 1, hi);
                }
                if (count >= hi) {
                    Refuse("top后面应是整数");
                }
                const long long top = CountOf(t[count], "top");
                std::size_t after = count + 1;
                if (parenthesised) {
                    after = NextSig(t, after, hi);
                    if (after >= hi || !IsPunct(t[after], ")")) {
                        Refuse("top后面的括号不配对");
                    }
                    ++after;
                }
                const std::size_t percent = NextSig(t, after, hi);
                if (percent < hi && (IsWord(t[percent], "percent") || IsWord(t[percent], "with"))) {
                    Refuse("不支持top … percent / with ties");
                }
                if (!firstSelect) {
                    Refuse("top只能用于本层的第一个select");
                }
                topLimit = top;
                i = after;
                continue;
            }
            break;
        }
        std::size_t end = i;
        int depth = 0;
        std::vector<std::pair<std::size_t, std::size_t>> items;
        std::size_t itemStart = i;
        // Commas inside parentheses do not split items; depth is counted here on the raw tokens.
        for (; end < hi; ++end) {
            if (IsPunct(t[end], "(")) {
                ++depth;
            } else if (IsPunct(t[end], ")")) {
                --depth;
            } else if (depth == 0 && IsPunct(t[end], ",")) {
                items.emplace_back(itemStart, end);
                itemStart = end + 1;
            } else if (depth == 0 && EndsSelectList(t[end])) {
                break;
            }
        }
        items.emplace_back(itemStart, end);
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k > 0) {
                out += ",";
            }
            const auto [a, b] = items[k];
            const std::size_t name = NextSig(t, a, b);
            const std::size_t equals = name < b ? NextSig(t, name + 1, b) : b;
            // "select total = a + b from t" becomes "select a + b AS total from t". The
            // expression's trailing blanks are trimmed so the AS follows it directly.
            if (name < b && (t[name].kind == Tok::Word || t[name].kind == Tok::QuotedName) &&
                equals < b && IsPunct(t[equals], "=")) {
                std::string expression = Emit(t, match, equals + 1, b, 0);
                while (!expression.empty() &&
                       std::isspace(static_cast<unsigned char>(expression.back()))) {
                    expression.pop_back();
                }
                out += expression + " AS " + t[name].text + " ";
            } else {
                out += Emit(t, match, a, b, 0);
            }
        }
        i = end;
    }
    std::optional<long long> limit = topLimit;
    // Both limits together take the smaller one: top 5 with rowcount 3 gives LIMIT 3.
    if (rowLimit > 0 && sawSelect) {
        limit = limit ? std::min(*limit, rowLimit) : rowLimit;
    }
    if (topLimit && sawSetOperation) {
        Refuse("top不能和union一起使用");
    }
    if (limit) {
        // The LIMIT goes at the end of this range, which for a group is just inside its closing
        // parenthesis.
        out += fmt::format(" LIMIT {}", *limit);
    }
    return out;
}

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string RewriteStatement(const std::vector<Token>& tokens, long long rowLimit) {
    const std::vector<Token> local = RewriteLocal(tokens);
    // The pairs are computed on the rewritten tokens, because RewriteLocal changes their count.
    return Trimmed(Emit(local, MatchParens(local), 0, local.size(), rowLimit));
}

}  // namespace vesk::backoffice::tsql
