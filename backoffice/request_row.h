#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backoffice/database.h"
#include "backoffice/function_registry.h"
#include "middleware/packet.h"

// Reading the request of a numbered function: the fields checked against those the function
// takes, values converted as the module sends them, the operator checked. Every failure is a
// Refusal (function_registry.h), thrown before anything is written.
namespace vesk::backoffice {

// How a value is stored: by the field's typed prefix (l_ integer, en_ floating, c_ and vc_ text);
// a name without prefix (the quote fields of 1202) is floating, apart from the two texts
// exchange_type and stock_code.
enum class ValueKind { Integer, Number, Text };
ValueKind KindOf(std::string_view name);

// Strict conversions of a text value: blanks around are ignored, anything else that is not the
// whole number is nullopt.
std::optional<std::int64_t> WholeNumber(std::string_view text);
std::optional<double> DecimalNumber(std::string_view text);

// Row 0 of a request, whose fields are exactly `fields` in that order (letter case aside) in
// exactly one row; otherwise refused with kRefusedFields. The section must outlive the object.
class RequestRow {
  public:
    RequestRow(const TUnpackSection& section, int function, std::span<const char* const> fields);

    // Refused (kRefusedFields) when the value is not a whole number / a number.
    std::int64_t Integer(std::string_view name) const;
    // A floating value as its precision shows it: 1.23456 sent with 4 decimals is 1.2346.
    double Number(std::string_view name) const;
    std::string Text(std::string_view name) const;  // UTF-8
    std::string Raw(std::string_view name) const;   // as sent (GBK)
    // By KindOf(name), for binding.
    SqlParam Value(std::string_view name) const;

  private:
    // Refuses a request whose fields are not the function's, saying how they differ.
    void CheckFields(int function) const;
    const PacketValue& ValueOf(std::string_view name) const;
    const TUnpackSection& section_;
    std::span<const char* const> fields_;
};

// Refused with kRefusedOperator unless l_op_code names an operator of derezuze2.operators whose
// password is vc_op_password. `allowEmptyPassword` lets a request without a password through
// for a known operator (the interface export sends none).
void CheckOperator(const RequestRow& row, Database& database, bool allowEmptyPassword = false);

// Splits a batch column: one value per record, each followed by "|". A "|" that is the second
// byte of a GBK character belongs to the character. nullopt when the text is not exactly
// `count` such values.
std::optional<std::vector<std::string>> SplitBatchColumn(std::string_view gbk, std::int64_t count);

// INSERT … ON CONFLICT (keys) DO UPDATE with ?1, ?2, … for `columns`: a row per key, the latest
// values win.
std::string UpsertSql(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<std::string>& keys);

// What a request changes in derezuze2, all or nothing: holds the database lock and a unit of work
// (Database::BeginAtomic) with derezuze2's write lock, that Commit keeps and anything else undoes.
class RequestTransaction {
  public:
    explicit RequestTransaction(Database& database);
    ~RequestTransaction();
    RequestTransaction(const RequestTransaction&) = delete;
    RequestTransaction& operator=(const RequestTransaction&) = delete;
    void Commit();

  private:
    Database& database_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
};

}  // namespace vesk::backoffice
