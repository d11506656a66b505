/*
 * Reads the one row of a request section through the field list a function declares, converting
 * each value to an integer, number or text by the prefix of its field name. The constructor takes
 * a fast path when the sent fields match the declared ones in order, ignoring ASCII case.
 * Otherwise CheckFields names the first missing, extra, repeated or misplaced field, each as a
 * Refusal with kRefusedFields. The helpers give the numbered functions an operator check, batch
 * columns split on '|', one write transaction per request and insert-or-update SQL.
 */
#include "backoffice/request_row.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/strutils.h"
#include "common/text.h"

namespace vesk::backoffice {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    // Returns an empty view when the text is all blanks, so callers treat "  " the same as "".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string AsText(const PacketValue& value) {
    return TUnpackField(&value).GetAsString();
}

// The value's text, already GBK, is placed as it is between the converted prefix and suffix.
[[noreturn]] void RefuseValue(std::string_view name, const PacketValue& value, const char* what) {
    throw Refusal(kRefusedFields,
                  Gbk(fmt::format("字段[{}]的值[", name)) + AsText(value) + Gbk(what));
}

}  // namespace

// The kind follows the name alone: "l_" is an integer; "c_", "vc_", exchange_type and stock_code
// are text; any other name is a number.
ValueKind KindOf(std::string_view name) {
    if (name.starts_with("l_")) {
        return ValueKind::Integer;
    }
    if (name.starts_with("c_") || name.starts_with("vc_") || name == "exchange_type" ||
        name == "stock_code") {
        return ValueKind::Text;
    }
    return ValueKind::Number;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
    text = TrimBlanks(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, out-of-range values and trailing characters: " 42 " gives 42, while
    // "42x" and "4.0" give nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> DecimalNumber(std::string_view text) {
    text = TrimBlanks(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Also rejects inf and nan, which from_chars parses as values.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

RequestRow::RequestRow(const TUnpackSection& section, int function,
                       std::span<const char* const> fields)
    : section_(section), fields_(fields) {
    // The module sends the fields exactly as the function names them; only another request needs
    // the checks below to say what is wrong with it.
    const std::vector<std::string>& sentFields = section.Fields();
    const bool exact = sentFields.size() == fields.size() &&
                       std::equal(sentFields.begin(), sentFields.end(), fields.begin(),
                                  [](const std::string& sent, const char* field) {
                                      return SameTextAscii(sent, field);
                                  });
    if (!exact) {
        CheckFields(function);
    }
    // Even an exact field list is refused unless it carries exactly one row.
    if (section.RowCount() != 1) {
        throw Refusal(kRefusedFields,
                      Gbk(fmt::format("请求字段与功能[{}]不符：应有1行数据，实有{}行", function,
                                      section.RowCount())));
    }
}

void RequestRow::CheckFields(int function) const {
    const TUnpackSection& section = section_;
    const std::span<const char* const> fields = fields_;
    const auto prefix = [function] {
        return Gbk(fmt::format("请求字段与功能[{}]不符：", function));
    };
    std::vector<std::string> sent;
    // Sent names are lowered before comparison, so a declared name matches only if it is lower
    // case.
    for (const std::string& name : section.Fields()) {
        sent.push_back(AsciiLower(name));
    }
    // Missing fields are reported before extra ones, and both before the order check, so the
    // message names the most basic mismatch.
    for (const char* field : fields) {
        if (std::find(sent.begin(), sent.end(), field) == sent.end()) {
            throw Refusal(kRefusedFields, prefix() + Gbk(fmt::format("缺少字段[{}]", field)));
        }
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (std::find_if(fields.begin(), fields.end(),
                         [&](const char* f) { return sent[i] == f; }) == fields.end()) {
            throw Refusal(kRefusedFields, prefix() + "多余字段["_gbk + section.Fields()[i] + "]");
        }
        // A name already found among the earlier sent fields is reported at its second position.
        if (std::find(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(i), sent[i]) !=
            sent.begin() + static_cast<std::ptrdiff_t>(i)) {
            throw Refusal(kRefusedFields,
                          prefix() + "字段["_gbk + section.Fields()[i] + "]重复"_gbk);
        }
    }
    // The real back office reads a request's values by position: a swapped pair would land in
    // each other's columns.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // By now every declared field is present and every sent name is declared once, so
        // fields[i] exists. The first differing position is reported, counted from 1.
        if (sent[i] != fields[i]) {
            throw Refusal(kRefusedFields,
                          prefix() +
                              Gbk(fmt::format("第{}个字段应为[{}]，实为[", i + 1, fields[i])) +
                              section.Fields()[i] + "]");
        }
    }
}

const PacketValue& RequestRow::ValueOf(std::string_view name) const {
    // The fields are the function's, in its order: a name's place among them is its column.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (name == fields_[i]) {
            // A declared name reads its column by position, which holds once the constructor has
            // accepted the field list; other names fall back to lookup by name.
            return section_.FieldAt(static_cast<int>(i)).Value();
        }
    }
    return section_.FieldByName(std::string(name)).Value();
}

std::int64_t RequestRow::Integer(std::string_view name) const {
    const PacketValue& value = ValueOf(name);
    // An int32 is returned as it is. A float is accepted only when finite, whole and below 9e15 in
    // size, where a double holds every integer exactly. Any other value goes through its text, so
    // "12" parses and "1.5" is refused.
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        return *i;
    }
    if (const auto* f = std::get_if<PacketFloat>(&value)) {
        if (std::isfinite(f->value) && f->value == std::trunc(f->value) &&
            std::fabs(f->value) < 9.0e15) {
            return static_cast<std::int64_t>(f->value);
        }
        RefuseValue(name, value, "]不是整数");
    }
    if (const auto whole = WholeNumber(AsText(value))) {
        return *whole;
    }
    RefuseValue(name, value, "]不是整数");
}

double RequestRow::Number(std::string_view name) const {
    const PacketValue& value = ValueOf(name);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        return *i;
    }
    if (const auto* f = std::get_if<PacketFloat>(&value)) {
        if (!std::isfinite(f->value)) {
            RefuseValue(name, value, "]不是数字");
        }
        // A float marked kShortestPrecision is taken as it is. Otherwise it is formatted with its
        // precision and parsed back, so the result equals the decimal text the sender meant.
        if (f->precision == kShortestPrecision) {
            return f->value;
        }
        // The precision byte says how many decimals the sender meant; the stored value is the
        // one its text shows.
        return DecimalNumber(FormatPacketFloat(f->value, f->precision)).value_or(f->value);
    }
    if (const auto number = DecimalNumber(AsText(value))) {
        return *number;
    }
    RefuseValue(name, value, "]不是数字");
}

std::string RequestRow::Raw(std::string_view name) const {
    return AsText(ValueOf(name));
}

std::string RequestRow::Text(std::string_view name) const {
    // Raw is the GBK text as sent; Text converts it to UTF-8 for SQL parameters and comparisons.
    return Utf8(Raw(name));
}

SqlParam RequestRow::Value(std::string_view name) const {
    switch (KindOf(name)) {
        case ValueKind::Integer:
            return Integer(name);
        case ValueKind::Number:
            return Number(name);
        case ValueKind::Text:
            break;
    }
    return Text(name);
}

void CheckOperator(const RequestRow& row, Database& database, bool allowEmptyPassword) {
    // A non-integer l_op_code is refused with kRefusedFields before any query runs.
    const std::int64_t op = row.Integer("l_op_code");
    const SqlRows rows =
        database.Query("SELECT vc_op_password FROM derezuze2.operators WHERE l_op_code = ?1",
                       {SqlParam{op}}, false);
    if (rows.rowCount == 0) {
        throw Refusal(kRefusedOperator, Gbk(fmt::format("操作员[{}]不存在", op)));
    }
    const std::string password = row.Text("vc_op_password");
    // With allowEmptyPassword an empty password skips the comparison, but the operator must still
    // exist.
    if (allowEmptyPassword && password.empty()) {
        return;
    }
    // Compares the stored password's text with the request's password converted to UTF-8; any
    // difference, including case, refuses.
    if (AsText(rows.values[0]) != password) {
        throw Refusal(kRefusedOperator, "操作员密码错误"_gbk);
    }
}

// Example: "a|b|" with count 2 gives {"a", "b"}. Every value must end in '|', so "a|b" gives
// nothing. An empty text with count 0 gives an empty list.
std::optional<std::vector<std::string>> SplitBatchColumn(std::string_view gbk, std::int64_t count) {
    std::vector<std::string> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        // A GBK lead byte and the byte after it are skipped together, so a trailing byte equal to
        // '|' never splits a character.
        if (IsGbkLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size()) {
            ++i;
        } else if (gbk[i] == '|') {
            values.emplace_back(gbk.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start != gbk.size() || static_cast<std::int64_t>(values.size()) != count) {
        return std::nullopt;
    }
    return values;
}

RequestTransaction::RequestTransaction(Database& database)
    : database_(database), lock_(database.Lock()) {
    // The numbered functions write to derezuze2 only; its system information table is always
    // there to take its write lock through.
    database_.BeginAtomic("derezuze2.systeminfo");
}

RequestTransaction::~RequestTransaction() {
    // Unless Commit ran, the transaction is ended with false; this is the path when a handler
    // throws after creating the transaction.
    if (!done_) {
        database_.EndAtomic(false);
    }
}

void RequestTransaction::Commit() {
    // done_ is set first, so if EndAtomic throws, the destructor does not end the transaction a
    // second time.
    done_ = true;
    database_.EndAtomic(true);
}

// Example: table t, columns a, b, c and key a give "INSERT INTO t (a, b, c) VALUES (?1, ?2, ?3) ON
// CONFLICT (a) DO UPDATE SET b = excluded.b, c = excluded.c". Parameters bind by column position.
std::string UpsertSql(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<std::string>& keys) {
    std::string names;
    std::string marks;
    std::string updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names += (i ? ", " : "") + columns[i];
        marks += fmt::format("{}?{}", i ? ", " : "", i + 1);
        if (std::find(keys.begin(), keys.end(), columns[i]) == keys.end()) {
            updates += fmt::format("{}{} = excluded.{}", updates.empty() ? "" : ", ", columns[i],
                                   columns[i]);
        }
    }
    std::string keyList;
    for (const std::string& key : keys) {
        keyList += (keyList.empty() ? "" : ", ") + key;
    }
    return fmt::format("INSERT INTO {} ({}) VALUES ({}) ON CONFLICT ({}) DO UPDATE SET {}", table,
                       names, marks, keyList, updates);
}

}  // namespace vesk::backoffice
