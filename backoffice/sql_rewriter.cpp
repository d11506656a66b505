#include "backoffice/sql_rewriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"

// The rewriter works on tokens, so that literals and quoted names pass through untouched and a
// keyword inside a string is never taken for one. Each T-SQL shape is replaced by its SQLite
// equivalent at the token level; anything else is left for SQLite to accept or refuse.
namespace vesk::backoffice {
namespace {

[[noreturn]] void Refuse(const std::string& utf8Reason) {
    throw Error(Gbk("SQL执行错误：无法转换的SQL：" + utf8Reason));
}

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

bool IsBlank(unsigned char c) {
    return c < 0x80 ? (kClasses[c] & kSpace) != 0 : std::isspace(c) != 0;
}
bool IsDigit(unsigned char c) {
    return c < 0x80 && (kClasses[c] & kDigit) != 0;
}
bool IsWordStart(unsigned char c) {
    return c >= 0x80 || (kClasses[c] & kWordStart) != 0;
}
bool IsWordPart(unsigned char c) {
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

std::vector<Token> Lex(std::string_view sql) {
    std::vector<Token> tokens;
    Scan(sql, [&](Tok kind, std::size_t first, std::size_t last) {
        std::string text(sql.substr(first, last - first));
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

bool IsWord(const Token& t, std::string_view lowerWord) {
    return t.kind == Tok::Word && t.lower == lowerWord;
}
bool IsPunct(const Token& t, std::string_view p) {
    return t.kind == Tok::Punct && t.text == p;
}

// Index of the next token at or after `i` that is not a blank; `end` when none.
std::size_t NextSig(const std::vector<Token>& t, std::size_t i, std::size_t end) {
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
std::vector<std::size_t> MatchParens(const std::vector<Token>& t) {
    std::vector<std::size_t> match(t.size(), std::string::npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (IsPunct(t[i], "(")) {
            open.push_back(i);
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
    if (token.kind != Tok::Number || ec == std::errc::invalid_argument || end != last) {
        Refuse(fmt::format("{}后面应是整数", what));
    }
    if (ec != std::errc()) {
        Refuse(fmt::format("{}后面的数{}太大", what, token.text));
    }
    return value;
}

// --- Local rewrites of one statement's tokens ------------------------------------------------

// database..table and database.dbo.table become database.table; table hints (nolock) go;
// isnull becomes ifnull; Insert without into gets into.
std::vector<Token> RewriteLocal(const std::vector<Token>& in) {
    std::vector<Token> out;
    out.reserve(in.size());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Token& t = in[i];
        if (IsPunct(t, "..")) {
            out.push_back({Tok::Punct, ".", ""});
            continue;
        }
        if (IsPunct(t, ".") && i + 2 < n && IsWord(in[i + 1], "dbo") && IsPunct(in[i + 2], ".")) {
            out.push_back({Tok::Punct, ".", ""});
            i += 2;
            continue;
        }
        if (IsPunct(t, "(")) {
            const std::size_t word = NextSig(in, i + 1, n);
            const std::size_t close = word < n ? NextSig(in, word + 1, n) : n;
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
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                       {{Tok::Space, " ", ""}, {Tok::Word, "into", "into"}});
        }
    }
    return out;
}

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
        if (IsPunct(token, "(")) {
            const std::size_t close = MatchingParen(match, i, hi);
            out += "(" + Emit(t, match, i + 1, close, 0) + ")";
            i = close + 1;
            continue;
        }
        if (IsWord(token, "union") || IsWord(token, "except") || IsWord(token, "intersect")) {
            sawSetOperation = true;
        }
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
    if (rowLimit > 0 && sawSelect) {
        limit = limit ? std::min(*limit, rowLimit) : rowLimit;
    }
    if (topLimit && sawSetOperation) {
        Refuse("top不能和union一起使用");
    }
    if (limit) {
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

// --- Batch structure -------------------------------------------------------------------------

class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)), match_(MatchParens(t_)) {}

    SqlPlan Batch() {
        SqlPlan plan = Items(false);
        if (Peek() < t_.size()) {
            Refuse(fmt::format("多余的“{}”", t_[Peek()].text));
        }
        return plan;
    }

  private:
    std::size_t Peek() const { return NextSig(t_, pos_, t_.size()); }
    bool PeekWord(std::string_view word) const {
        const std::size_t p = Peek();
        return p < t_.size() && IsWord(t_[p], word);
    }
    bool PeekWordAt(std::size_t from, std::string_view word) const {
        const std::size_t p = NextSig(t_, from, t_.size());
        return p < t_.size() && IsWord(t_[p], word);
    }
    void Expect(std::string_view word) {
        if (!PeekWord(word)) {
            Refuse(fmt::format("应有“{}”", word));
        }
        pos_ = Peek() + 1;
    }

    SqlPlan Items(bool inBlock) {
        SqlPlan plan;
        for (;;) {
            while (Peek() < t_.size() && IsPunct(t_[Peek()], ";")) {
                pos_ = Peek() + 1;
            }
            const std::size_t p = Peek();
            if (p >= t_.size()) {
                if (inBlock) {
                    Refuse("begin没有对应的end");
                }
                return plan;
            }
            if (IsWord(t_[p], "end")) {
                if (!inBlock) {
                    Refuse("end没有对应的begin");
                }
                return plan;
            }
            if (std::optional<SqlNode> node = Item()) {
                plan.push_back(std::move(*node));
            }
        }
    }

    // One item; nullopt for a setting that produces no statement.
    std::optional<SqlNode> Item() {
        const std::size_t p = Peek();
        const std::string& word = t_[p].lower;
        if (t_[p].kind != Tok::Word) {
            Refuse(fmt::format("无法识别的语句开头“{}”", t_[p].text));
        }
        if (word == "set") {
            Setting();
            return std::nullopt;
        }
        if (word == "if") {
            return If();
        }
        if (word == "begin") {
            if (PeekWordAt(p + 1, "tran") || PeekWordAt(p + 1, "transaction")) {
                Refuse("不支持事务语句");
            }
            Refuse("begin … end只能跟在if后面");
        }
        if (word == "select" || word == "insert" || word == "update" || word == "delete" ||
            word == "with") {
            return Statement();
        }
        Refuse(fmt::format("不支持的语句“{}”", t_[p].text));
    }

    void Setting() {
        pos_ = Peek() + 1;  // set
        const std::size_t p = Peek();
        if (p < t_.size() && IsWord(t_[p], "transaction")) {
            pos_ = p + 1;
            Expect("isolation");
            Expect("level");
            // SQLite reads committed data only; every isolation level reads the same here.
            if (PeekWord("read")) {
                pos_ = Peek() + 1;
                if (PeekWord("uncommitted") || PeekWord("committed")) {
                    pos_ = Peek() + 1;
                    return;
                }
            } else if (PeekWord("repeatable")) {
                pos_ = Peek() + 1;
                Expect("read");
                return;
            } else if (PeekWord("serializable") || PeekWord("snapshot")) {
                pos_ = Peek() + 1;
                return;
            }
            Refuse("无法识别的隔离级别");
        }
        if (p < t_.size() && IsWord(t_[p], "rowcount")) {
            const std::size_t count = NextSig(t_, p + 1, t_.size());
            if (count >= t_.size()) {
                Refuse("set rowcount后面应是整数");
            }
            rowCount_ = CountOf(t_[count], "set rowcount");
            pos_ = count + 1;
            return;
        }
        if (p < t_.size() && IsWord(t_[p], "nocount")) {
            pos_ = p + 1;
            if (PeekWord("on") || PeekWord("off")) {
                pos_ = Peek() + 1;
                return;
            }
        }
        Refuse("不支持的set语句");
    }

    SqlNode If() {
        pos_ = Peek() + 1;  // if
        // An if inside the block of an if nests without parentheses.
        if (++ifDepth_ > kMaxNesting) {
            Refuse(fmt::format("if嵌套超过{}层", kMaxNesting));
        }
        SqlNode node;
        node.kind = SqlNode::Kind::If;
        if (PeekWord("not")) {
            node.negate = true;
            pos_ = Peek() + 1;
        }
        Expect("exists");
        const std::size_t open = Peek();
        if (open >= t_.size() || !IsPunct(t_[open], "(")) {
            Refuse("exists后面应有括号");
        }
        const std::size_t close = MatchingParen(match_, open, t_.size());
        std::vector<Token> query(t_.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                                 t_.begin() + static_cast<std::ptrdiff_t>(close));
        const std::size_t first = NextSig(query, 0, query.size());
        if (first >= query.size() || !IsWord(query[first], "select")) {
            Refuse("exists里应是select");
        }
        node.condition = RewriteStatement(query, 0);
        pos_ = close + 1;
        node.then = Block();
        if (PeekWord("else")) {
            pos_ = Peek() + 1;
            node.otherwise = Block();
        }
        --ifDepth_;
        return node;
    }

    SqlPlan Block() {
        if (PeekWord("begin")) {
            pos_ = Peek() + 1;
            SqlPlan plan = Items(true);
            Expect("end");
            return plan;
        }
        if (Peek() >= t_.size()) {
            Refuse("if后面缺少语句");
        }
        SqlPlan plan;
        if (std::optional<SqlNode> node = Item()) {
            plan.push_back(std::move(*node));
        }
        return plan;
    }

    SqlNode Statement() {
        const std::size_t start = Peek();
        const std::string kind = t_[start].lower;
        std::size_t i = start + 1;
        int depth = 0;
        bool valuesSeen = false;
        bool selectSeen = kind == "select";
        int caseDepth = 0;  // "else" and "end" of a case expression do not end the statement
        std::string previous = kind;
        for (; i < t_.size(); ++i) {
            const Token& token = t_[i];
            if (token.kind == Tok::Space) {
                continue;
            }
            if (IsPunct(token, "(")) {
                ++depth;
            } else if (IsPunct(token, ")")) {
                if (--depth < 0) {
                    Refuse("括号不配对");
                }
            } else if (token.kind == Tok::Word &&
                       (depth == 0 || IsWord(token, "case") || IsWord(token, "end"))) {
                const std::string& word = token.lower;
                if (word == "case") {
                    ++caseDepth;
                } else if (caseDepth > 0 && word == "end") {
                    --caseDepth;
                    previous = word;
                    continue;
                } else if (caseDepth > 0 && word == "else") {
                    previous = word;
                    continue;
                }
                if (word == "values") {
                    valuesSeen = true;
                }
                if (StartsNext(word, i)) {
                    if (word != "select") {
                        break;
                    }
                    const bool partOfThis =
                        previous == "union" || previous == "all" || previous == "except" ||
                        previous == "intersect" ||
                        ((kind == "insert" || kind == "with") && !valuesSeen && !selectSeen);
                    if (!partOfThis) {
                        break;
                    }
                    selectSeen = true;
                }
            } else if (depth == 0 && IsPunct(token, ";")) {
                break;
            }
            previous = token.kind == Tok::Word ? token.lower : token.text;
        }
        if (depth != 0) {
            Refuse("括号不配对");
        }
        std::vector<Token> tokens(t_.begin() + static_cast<std::ptrdiff_t>(start),
                                  t_.begin() + static_cast<std::ptrdiff_t>(i));
        pos_ = i;
        SqlNode node;
        node.isQuery = (kind == "select" || kind == "with");
        if ((kind == "update" || kind == "delete") && rowCount_ > 0) {
            Refuse("set rowcount不能用于update和delete");
        }
        node.sql = RewriteStatement(tokens, selectSeen ? rowCount_ : 0);
        return node;
    }

    // True when `word` at depth 0 begins a new item of the batch.
    bool StartsNext(const std::string& word, std::size_t at) const {
        if (word == "select" || word == "insert" || word == "delete" || word == "if" ||
            word == "begin" || word == "end" || word == "else") {
            return true;
        }
        if (word == "update") {
            return true;
        }
        if (word == "set") {
            return PeekWordAt(at + 1, "transaction") || PeekWordAt(at + 1, "rowcount") ||
                   PeekWordAt(at + 1, "nocount");
        }
        return false;
    }

    static std::string RewriteStatement(const std::vector<Token>& tokens, long long rowLimit) {
        const std::vector<Token> local = RewriteLocal(tokens);
        return Trimmed(Emit(local, MatchParens(local), 0, local.size(), rowLimit));
    }

    std::vector<Token> t_;
    std::vector<std::size_t> match_;
    std::size_t pos_ = 0;
    long long rowCount_ = 0;
    std::size_t ifDepth_ = 0;
};

void Describe(const SqlPlan& plan, int indent, std::string& out) {
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    for (const SqlNode& node : plan) {
        if (node.kind == SqlNode::Kind::Statement) {
            out += pad + node.sql + "\n";
            continue;
        }
        out += pad + (node.negate ? "IF NOT EXISTS " : "IF EXISTS ") + node.condition + "\n";
        Describe(node.then, indent + 1, out);
        if (!node.otherwise.empty()) {
            out += pad + "ELSE\n";
            Describe(node.otherwise, indent + 1, out);
        }
    }
}

// --- Shapes ----------------------------------------------------------------------------------

bool EqualsLower(std::string_view text, std::string_view lowerWord) {
    return text.size() == lowerWord.size() &&
           std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool IsComparison(std::string_view punct) {
    return punct == "=" || punct == "<>" || punct == "!=" || punct == "<" || punct == ">" ||
           punct == "<=" || punct == ">=";
}

// A literal's value as SQLite reads it, when binding that value is the same as writing it:
// texts, and whole decimal numbers within 64 bits. Other numbers (decimals, exponents, whole
// numbers beyond 64 bits, which SQLite reads as floating values) stay in the text.
std::optional<SqlLiteral> LiteralValue(Tok kind, std::string_view text) {
    if (kind == Tok::String) {
        std::string value;
        value.reserve(text.size() - 2);
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            value += text[i];
            if (text[i] == '\'') {
                ++i;  // the second of ''
            }
        }
        return value;
    }
    if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Builds the shape of a batch in one pass over its tokens. A literal is taken out only where a
// bound value means exactly what the literal means: as the operand of a comparison (also
// negated), or as an item of an IN list or a VALUES row. Everywhere else, and in particular
// after top, set rowcount, limit, order by and group by (where a number is a count or a column
// position) and among function arguments, the literal stays part of the shape.
class Shaper {
  public:
    explicit Shaper(std::string_view sql) : sql_(sql) { shape_.text.reserve(sql.size() + 16); }

    std::optional<BatchShape> Run() {
        Scan(sql_,
             [this](Tok kind, std::size_t first, std::size_t last) { Token(kind, first, last); });
        if (!shapeable_ || shape_.literals.empty()) {
            return std::nullopt;
        }
        return std::move(shape_);
    }

  private:
    struct Sig {
        Tok kind = Tok::Space;  // Space: none yet
        std::string_view text;
    };
    struct Paren {
        bool list = false;  // an IN list or a VALUES row, unless a query starts inside it
        bool valuesRow = false;
    };
    static constexpr std::size_t kMaxLiterals = 250;

    static bool IsPunctSig(const Sig& sig, std::string_view p) {
        return sig.kind == Tok::Punct && sig.text == p;
    }
    static bool IsWordSig(const Sig& sig, std::string_view lowerWord) {
        return sig.kind == Tok::Word && EqualsLower(sig.text, lowerWord);
    }
    static bool IsComparisonSig(const Sig& sig) {
        return sig.kind == Tok::Punct && IsComparison(sig.text);
    }
    bool InListItem(const Sig& before) const {
        return (IsPunctSig(before, "(") || IsPunctSig(before, ",")) && !parens_.empty() &&
               parens_.back().list;
    }

    bool TakesBoundValue(Tok kind) const {
        if (IsComparisonSig(prev_) || InListItem(prev_)) {
            return true;
        }
        // A signed number: the sign stays in the text, the number is bound.
        return kind == Tok::Number && (IsPunctSig(prev_, "-") || IsPunctSig(prev_, "+")) &&
               (IsComparisonSig(beforePrev_) || InListItem(beforePrev_));
    }

    // True when the character after a literal could run a placeholder into another token.
    bool JoinsNext(std::size_t last) const {
        if (last >= sql_.size()) {
            return false;
        }
        const unsigned char next = sql_[last];
        return IsWordPart(next) || next == '.' || next == '\'' || next == '"' || next == '[';
    }

    void Token(Tok kind, std::size_t first, std::size_t last) {
        const std::string_view text = sql_.substr(first, last - first);
        if (kind == Tok::Space) {
            shape_.text += IsBlank(static_cast<unsigned char>(text[0])) ? text : " ";
            return;
        }
        // Parameters of the batch's own would be numbered among the placeholders.
        if (kind == Tok::Punct && (text == "?" || text == ":" || text == "$")) {
            shapeable_ = false;
        }
        if (justOpened_) {
            justOpened_ = false;
            const Sig first{kind, text};
            if (IsWordSig(first, "select") || IsWordSig(first, "with") ||
                IsWordSig(first, "values")) {
                parens_.back().list = false;
            }
        }
        if ((kind == Tok::String || kind == Tok::Number) && TakesBoundValue(kind) &&
            !JoinsNext(last) && shape_.literals.size() < kMaxLiterals) {
            if (std::optional<SqlLiteral> value = LiteralValue(kind, text)) {
                shape_.literals.push_back(std::move(*value));
                char number[24];
                const auto end =
                    std::to_chars(number, number + sizeof number, shape_.literals.size()).ptr;
                shape_.text += '?';
                shape_.text.append(number, end);
                Advance(kind, text, false);
                return;
            }
        }
        shape_.text += text;
        bool closedValuesRow = false;
        if (kind == Tok::Punct && text == "(") {
            const bool valuesRow =
                IsWordSig(prev_, "values") || (IsPunctSig(prev_, ",") && afterValuesRow_);
            parens_.push_back({valuesRow || IsWordSig(prev_, "in"), valuesRow});
            justOpened_ = true;
        } else if (kind == Tok::Punct && text == ")" && !parens_.empty()) {
            closedValuesRow = parens_.back().valuesRow;
            parens_.pop_back();
        }
        Advance(kind, text, closedValuesRow);
    }

    // VALUES (…), (…): a "(" right after the "," that follows a row starts the next row.
    void Advance(Tok kind, std::string_view text, bool closedValuesRow) {
        if (closedValuesRow) {
            afterValuesRow_ = true;
        } else if (!(kind == Tok::Punct && text == ",")) {
            afterValuesRow_ = false;
        }
        beforePrev_ = prev_;
        prev_ = {kind, text};
    }

    std::string_view sql_;
    BatchShape shape_;
    bool shapeable_ = true;
    Sig prev_;
    Sig beforePrev_;
    std::vector<Paren> parens_;
    bool justOpened_ = false;
    bool afterValuesRow_ = false;
};

}  // namespace

std::optional<BatchShape> ShapeOfBatch(std::string_view utf8Batch) {
    if (utf8Batch.find('\0') != std::string_view::npos) {
        return std::nullopt;  // SQLite would read the text only up to it
    }
    try {
        return Shaper(utf8Batch).Run();
    } catch (const Error&) {
        return std::nullopt;  // the rewriter refuses the batch, in its own words
    }
}

SqlPlan RewriteTsql(std::string_view utf8Batch) {
    return Parser(Lex(utf8Batch)).Batch();
}

std::string DescribePlan(const SqlPlan& plan) {
    std::string out;
    Describe(plan, 0, out);
    return out;
}

}  // namespace vesk::backoffice
