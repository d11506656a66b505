#include "backoffice/sql_shape.h"

#include <algorithm>
#include <charconv>

#include "backoffice/sql_lexer.h"
#include "common/error.h"
#include "common/strutils.h"

namespace vesk::backoffice {
namespace {

using tsql::IsBlank;
using tsql::IsWordPart;
using tsql::Scan;
using tsql::Tok;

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
        return sig.kind == Tok::Word && SameTextAscii(sig.text, lowerWord);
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

}  // namespace vesk::backoffice
