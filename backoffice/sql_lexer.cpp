/*
 * Turns batch text into tokens and provides the checks that callers make on them. Lex keeps each
 * token Scan reports with its own text, shrinks a comment to one blank and gives a word its
 * lower-case form. MatchParens pairs every parenthesis in one pass, and MatchingParen and CountOf
 * check one pair or one count for a caller.
 */
#include "backoffice/sql_lexer.h"

#include <charconv>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"

namespace vesk::backoffice::tsql {

[[noreturn]] void Refuse(const std::string& utf8Reason) {
    throw Error(Gbk("SQL执行错误：无法转换的SQL：" + utf8Reason));
}

std::vector<Token> Lex(std::string_view sql) {
    std::vector<Token> tokens;
    Scan(sql, [&](Tok kind, std::size_t first, std::size_t last) {
        std::string text(sql.substr(first, last - first));
        // Scan also reports comments as Space tokens, but a run of blanks starts with a blank
        // byte. Any other Space is a comment, and it becomes one blank so no comment text reaches
        // the output.
        if (kind == Tok::Space && !IsBlank(static_cast<unsigned char>(text[0]))) {
            tokens.push_back({Tok::Space, " "});  // a comment
        } else if (kind == Tok::Word) {
            std::string lower = AsciiLower(text);
            tokens.push_back({Tok::Word, std::move(text), std::move(lower)});
        } else {
            tokens.push_back({kind, std::move(text)});
        }
    });
    return tokens;
}

std::vector<std::size_t> MatchParens(const std::vector<Token>& t) {
    std::vector<std::size_t> match(t.size(), std::string::npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (IsPunct(t[i], "(")) {
            open.push_back(i);
            // The check comes after the push, so the 101st open parenthesis is the one refused.
            if (open.size() > kMaxNesting) {
                Refuse(fmt::format("括号嵌套超过{}层", kMaxNesting));
            }
        } else if (IsPunct(t[i], ")") && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    return match;
}

// Index of the ")" that closes the "(" at `open`, within [open, end); refuses when unbalanced.
std::size_t MatchingParen(const std::vector<std::size_t>& match, std::size_t open,
                          std::size_t end) {
    if (match[open] == std::string::npos || match[open] >= end) {
        Refuse("括号不配对");
    }
    return match[open];
}

// A count of top or set rowcount: digits only, and within range.
long long CountOf(const Token& token, const char* what) {
    long long value = 0;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // A Number such as 1.5 stops from_chars at the dot and is refused as not whole. A digit run
    // beyond long long gives result_out_of_range and gets the second refusal.
    if (token.kind != Tok::Number || ec == std::errc::invalid_argument || end != last) {
        Refuse(fmt::format("{}后面应是整数", what));
    }
    if (ec != std::errc()) {
        Refuse(fmt::format("{}后面的数{}太大", what, token.text));
    }
    return value;
}

}  // namespace vesk::backoffice::tsql
