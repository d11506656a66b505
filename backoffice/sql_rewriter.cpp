/*
 * Parses a lexed batch into a SqlPlan tree with one cursor, pos_, over the batch's tokens. Batch
 * calls Items, which calls Item for each statement start; Item sends control to Setting, If or
 * Statement, and If reads its branches through Block, which calls Items or Item again. Statement
 * cuts one statement's tokens out and passes them to RewriteStatement. A set rowcount seen earlier
 * is held in rowCount_ and limits the selects of every later statement. Describe renders a
 * finished plan as indented text.
 */
#include "backoffice/sql_rewriter.h"

#include <fmt/format.h>

#include <optional>

#include "backoffice/sql_lexer.h"
#include "backoffice/sql_statement.h"

// The rewriter works on tokens, so that literals and quoted names pass through untouched and a
// keyword inside a string is never taken for one. This file finds the batch's structure (its
// statements, settings and if … else blocks); each statement is rewritten on its own
// (sql_statement.h), and anything else is left for SQLite to accept or refuse.
namespace vesk::backoffice {
namespace {

using namespace tsql;

// Holds the batch's tokens, their parenthesis pairs and the parse state; a refusal throws out of
// any method and leaves the Parser unusable.
class Parser {
  public:
    // The pairs are computed once for the whole batch; If uses them to find the parenthesis that
    // closes exists.
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)), match_(MatchParens(t_)) {}

    SqlPlan Batch() {
        SqlPlan plan = Items(false);
        if (Peek() < t_.size()) {
            Refuse(fmt::format("多余的“{}”", t_[Peek()].text));
        }
        return plan;
    }

  private:
    // Peek only looks ahead past blanks and never moves pos_; each consuming step sets pos_ to one
    // past the token it took.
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

    // Stray semicolons between items are skipped. Running out of tokens ends a top-level list but
    // is refused inside begin … end. An "end" ends a block and is left unconsumed for Block's
    // Expect.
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
            // A setting returns nullopt, so it adds no node, and the loop goes on after it.
            if (std::optional<SqlNode> node = Item()) {
                plan.push_back(std::move(*node));
            }
        }
    }

    // One item; nullopt for a setting that produces no statement.
    std::optional<SqlNode> Item() {
        // Callers make sure that Peek() < t_.size() before calling, so indexing p is in range.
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
            // Begin is accepted only as the start of an if's block, which Block reads; here it is
            // refused, with a separate reason for a transaction.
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

    // Accepts only the isolation-level, rowcount and nocount forms and consumes each one whole.
    // For example, "read" followed by anything other than committed or uncommitted falls through
    // to the final refusal.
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
        // The count applies to all later statements until another set rowcount; "set rowcount 0"
        // sets it back to no limit. "-1" lexes as Punct "-", so CountOf refuses it.
        if (p < t_.size() && IsWord(t_[p], "rowcount")) {
            const std::size_t count = NextSig(t_, p + 1, t_.size());
            if (count >= t_.size()) {
                Refuse("set rowcount后面应是整数");
            }
            rowCount_ = CountOf(t_[count], "set rowcount");
            pos_ = count + 1;
            return;
        }
        // Nocount has no effect here; only its on or off word is consumed.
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
        // The exists query is rewritten as a statement of its own with row limit 0, so set
        // rowcount never limits the condition.
        std::vector<Token> query(t_.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                                 t_.begin() + static_cast<std::ptrdiff_t>(close));
        const std::size_t first = NextSig(query, 0, query.size());
        if (first >= query.size() || !IsWord(query[first], "select")) {
            Refuse("exists里应是select");
        }
        node.condition = RewriteStatement(query, 0);
        pos_ = close + 1;
        node.then = Block();
        // An else belongs to the innermost if. In "if exists(…) if exists(…) select 1 else select
        // 2", the inner If reads the else before the outer one can see it.
        if (PeekWord("else")) {
            pos_ = Peek() + 1;
            node.otherwise = Block();
        }
        --ifDepth_;
        return node;
    }

    // A block is begin … end or exactly one item; a single set item gives an empty branch.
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

    // Scans forward from the statement's keyword to where the next item starts, tracking
    // parenthesis depth and case nesting. For example, "select 1 select 2" splits at the second
    // select, because the token before it is "1". In "insert into t select * from u" the select
    // belongs to the insert, since neither values nor a select came before it.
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
            // For "union all select", previous holds "all" when the select is reached.
            previous = token.kind == Tok::Word ? token.lower : token.text;
        }
        // The depth is non-zero when the tokens ran out inside a group, or when the scan stopped
        // at an "end" inside parentheses that closes no case.
        if (depth != 0) {
            Refuse("括号不配对");
        }
        // The range runs up to the token where the scan stopped and keeps trailing blanks. A ";"
        // is not included; pos_ stays on it for Items to skip.
        std::vector<Token> tokens(t_.begin() + static_cast<std::ptrdiff_t>(start),
                                  t_.begin() + static_cast<std::ptrdiff_t>(i));
        pos_ = i;
        SqlNode node;
        node.isQuery = (kind == "select" || kind == "with");
        if ((kind == "update" || kind == "delete") && rowCount_ > 0) {
            Refuse("set rowcount不能用于update和delete");
        }
        // A statement with no select, such as insert … values, gets no row limit.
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

    std::vector<Token> t_;
    std::vector<std::size_t> match_;
    std::size_t pos_ = 0;
    // Persists across statements and across if branches in the order they are parsed.
    long long rowCount_ = 0;
    std::size_t ifDepth_ = 0;
};

// Each level indents by two more spaces. The ELSE marker appears only when the else branch has
// nodes.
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

}  // namespace

SqlPlan RewriteTsql(std::string_view utf8Batch) {
    return Parser(Lex(utf8Batch)).Batch();
}

std::string DescribePlan(const SqlPlan& plan) {
    std::string out;
    Describe(plan, 0, out);
    return out;
}

}  // namespace vesk::backoffice
