#pragma once

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The lexer that the T-SQL rewriter (sql_rewriter.h) and the batch shapes (sql_shape.h) share,
// with the helpers both read tokens through. Works on UTF-8 text; a refusal is the rewriter's
// own vesk::Error "SQL执行错误：无法转换的SQL：…".
namespace vesk::backoffice::tsql {

// Throws vesk::Error "SQL执行错误：无法转换的SQL：" + the reason (UTF-8, given as GBK).
[[noreturn]] void Refuse(const std::string& utf8Reason);

enum class Tok { Space, Word, Number, String, QuotedName, Punct };

struct Token {
    Token(Tok k, std::string t, std::string l = {})
        : kind(k), text(std::move(t)), lower(std::move(l)) {}

    Tok kind;
    std::string text;
    std::string lower;  // words only: the text in lower case, for keyword comparisons
};

// Character classes of the lexer, looked up rather than asked of the C library for every byte:
// the lexer runs over every batch the module sends. Bytes from 0x80 up are parts of names (UTF-8
// text); whether one of them is a blank is for the C library to say.
constexpr unsigned char kSpace = 1, kDigit = 2, kWordStart = 4;
constexpr std::array<unsigned char, 128> kClasses = [] {
    std::array<unsigned char, 128> classes{};
    for (char c : std::string_view(" \t\n\v\f\r")) {
        classes[static_cast<unsigned char>(c)] = kSpace;
    }
    for (int c = '0'; c <= '9'; ++c) {
        classes[c] = kDigit;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[c] = kWordStart;
        classes[c - 'a' + 'A'] = kWordStart;
    }
    classes['_'] = kWordStart;
    classes['#'] = kWordStart;
    return classes;
}();

inline bool IsBlank(unsigned char c) {
    return c < 0x80 ? (kClasses[c] & kSpace) != 0 : std::isspace(c) != 0;
}
inline bool IsDigit(unsigned char c) {
    return c < 0x80 && (kClasses[c] & kDigit) != 0;
}
inline bool IsWordStart(unsigned char c) {
    return c >= 0x80 || (kClasses[c] & kWordStart) != 0;
}
inline bool IsWordPart(unsigned char c) {
    return c >= 0x80 || (kClasses[c] & (kWordStart | kDigit)) != 0 || c == '$';
}

// Calls onToken(kind, first, last) for every token of `sql`, [first, last) its bytes; refuses
// unterminated literals, comments and quoted names, and variables. A comment is a Space token;
// an N'…' literal starts at its quote, as SQLite knows only the plain form.
template <typename OnToken>
void Scan(std::string_view sql, OnToken&& onToken) {
    std::size_t i = 0;
    const std::size_t n = sql.size();
    auto at = [&](std::size_t k) -> unsigned char { return k < n ? sql[k] : '\0'; };
    while (i < n) {
        const unsigned char c = sql[i];
        const std::size_t start = i;
        if (IsBlank(c)) {
            while (i < n && IsBlank(static_cast<unsigned char>(sql[i]))) {
                ++i;
            }
            onToken(Tok::Space, start, i);
        } else if (c == '-' && at(i + 1) == '-') {
            while (i < n && sql[i] != '\n') {
                ++i;
            }
            onToken(Tok::Space, start, i);
        } else if (c == '/' && at(i + 1) == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) {
                Refuse("注释没有结束");
            }
            i = end + 2;
            onToken(Tok::Space, start, i);
        } else if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'')) {
            i += (c == '\'') ? 1 : 2;
            const std::size_t literalStart = i - 1;
            for (;;) {
                if (i >= n) {
                    Refuse("字符串没有结束");
                }
                if (sql[i] == '\'') {
                    if (at(i + 1) == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            onToken(Tok::String, literalStart, i);
        } else if (c == '"' || c == '[') {
            const char close = (c == '"') ? '"' : ']';
            const std::size_t end = sql.find(close, i + 1);
            if (end == std::string_view::npos) {
                Refuse("带引号的名称没有结束");
            }
            i = end + 1;
            onToken(Tok::QuotedName, start, i);
        } else if (c == '@') {
            std::size_t end = i + 1;
            while (end < n && IsWordPart(static_cast<unsigned char>(sql[end]))) {
                ++end;
            }
            Refuse(fmt::format("不支持变量{}", sql.substr(i, end - i)));
        } else if (IsWordStart(c)) {
            while (i < n && IsWordPart(static_cast<unsigned char>(sql[i]))) {
                ++i;
            }
            onToken(Tok::Word, start, i);
        } else if (IsDigit(c) || (c == '.' && IsDigit(at(i + 1)))) {
            while (IsDigit(at(i))) {
                ++i;
            }
            if (at(i) == '.' && at(i + 1) != '.') {
                ++i;
                while (IsDigit(at(i))) {
                    ++i;
                }
            }
            if ((at(i) == 'e' || at(i) == 'E') &&
                (IsDigit(at(i + 1)) ||
                 ((at(i + 1) == '+' || at(i + 1) == '-') && IsDigit(at(i + 2))))) {
                i += 2;
                while (IsDigit(at(i))) {
                    ++i;
                }
            }
            onToken(Tok::Number, start, i);
        } else {
            static constexpr std::string_view kPairs[] = {
                "<>", "!=", "<=", ">=", "..", "||", "!<", "!>"};
            std::size_t length = 1;
            for (std::string_view pair : kPairs) {
                if (sql.substr(i, 2) == pair) {
                    length = 2;
                }
            }
            i += length;
            onToken(Tok::Punct, start, i);
        }
    }
}

// The tokens of `sql`, a comment as one blank; words carry their lower-case text.
std::vector<Token> Lex(std::string_view sql);

inline bool IsWord(const Token& t, std::string_view lowerWord) {
    return t.kind == Tok::Word && t.lower == lowerWord;
}
inline bool IsPunct(const Token& t, std::string_view p) {
    return t.kind == Tok::Punct && t.text == p;
}

// Index of the next token at or after `i` that is not a blank; `end` when none.
inline std::size_t NextSig(const std::vector<Token>& t, std::size_t i, std::size_t end) {
    while (i < end && t[i].kind == Tok::Space) {
        ++i;
    }
    return i;
}

// Deeper nesting than any of the module's texts is refused: the rewrite descends into every
// group, and a text nested tens of thousands deep would use up the thread's stack.
constexpr std::size_t kMaxNesting = 100;

// For every token, the index of the ")" that closes it when it is a "(" (npos otherwise), found
// in one pass. Refuses nesting beyond kMaxNesting; an unbalanced ")" or "(" is left to the
// callers, which refuse it where it matters.
std::vector<std::size_t> MatchParens(const std::vector<Token>& t);

// Index of the ")" that closes the "(" at `open`, within [open, end); refuses when unbalanced.
std::size_t MatchingParen(const std::vector<std::size_t>& match, std::size_t open, std::size_t end);

// A count of top or set rowcount: digits only, and within range.
long long CountOf(const Token& token, const char* what);

}  // namespace vesk::backoffice::tsql
