#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "middleware/float_text.h"

// Request and answer packets of the middleware. A packet holds sections; each section is a table
// of named fields and rows of typed values. The module uses section 0 only. The byte encoding is
// documented in docs/wire-format.md.
namespace vesk {

// Version 1 of the encoding and its limits (docs/wire-format.md).
inline constexpr std::uint8_t kPacketVersion = 1;
inline constexpr int kMaxSections = 0xFFFF;
inline constexpr std::size_t kMaxFields = 0xFFFF;  // per section
inline constexpr std::size_t kMaxFieldNameBytes = 255;
inline constexpr std::size_t kMaxTextBytes = 16u << 20;    // one text value
inline constexpr std::size_t kMaxPacketBytes = 64u << 20;  // one encoded packet

// One value of a packet: an integer, a text (GBK bytes), one character, or a floating value with
// the number of decimals it was sent with.
struct PacketFloat {
    double value = 0;
    std::uint8_t precision = 0;
};
using PacketValue = std::variant<std::int32_t, std::string, char, PacketFloat>;

class TPackSection {
  public:
    // Declares the shape: `fieldCount` fields and `rowCount` rows, and drops fields and values
    // added before. Values are then added row by row, field by field (row-major). Negative
    // counts throw Error; a shape that the added fields and values do not fill exactly is an
    // Error when the packet is encoded.
    void SetRange(int fieldCount, int rowCount);
    void AddField(const std::string& name);
    void AddValue(std::int32_t value);
    void AddValue(const std::string& value);
    void AddValue(const char* value) { AddValue(std::string(value)); }
    void AddValue(char value);
    // Throws Error for a precision that is neither 0..kMaxFixedPrecision nor kShortestPrecision.
    void AddValue(double value, std::uint8_t precision);
    // Any value, as a decoder or a query gives it (moved in); same precision check.
    void AddValue(PacketValue value);

    const std::vector<std::string>& Fields() const { return fields_; }
    const std::vector<PacketValue>& Values() const { return values_; }
    int RowCount() const { return rowCount_; }

  private:
    friend class TPack;
    int fieldCount_ = 0;
    int rowCount_ = 0;
    std::vector<std::string> fields_;
    std::vector<PacketValue> values_;
};

class TPack {
  public:
    explicit TPack(bool = true) {}
    // The section `index`, created (with the ones before it) on first use.
    TPackSection& GetSection(int index);
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    // Encodes the packet; throws Error when a section's values do not fill its declared shape.
    const char* Buffer();
    int Length();
    // The encoded bytes in one call (Buffer and Length encode each time they are called).
    const std::string& EncodedBytes();

  private:
    std::vector<TPackSection> sections_;
    std::string encoded_;
};

class TUnpackField {
  public:
    explicit TUnpackField(const PacketValue* value) : value_(value) {}
    // Texts as sent; numbers in decimal (floating values with their precision).
    std::string GetAsString() const;
    // Integers as sent; texts and characters parsed as decimal (0 when they are not numbers);
    // floating values truncated.
    std::int32_t GetAsInteger() const;
    double GetAsFloat() const;

    const PacketValue& Value() const { return *value_; }

  private:
    const PacketValue* value_;
};

class TUnpackSection {
  public:
    int RowCount() const { return rowCount_; }
    bool Eof() const { return row_ >= rowCount_; }
    void First() { row_ = 0; }
    void Next() { MoveBy(1); }
    void MoveBy(int rows);
    int RecNo() const { return row_; }
    bool HasField(const std::string& name) const;
    const std::vector<std::string>& Fields() const { return fields_; }
    // The value of `name` (compared without regard to case) in the current row. Once the rows are
    // walked past the end, reads stay on the last row, as the platform's data sets do. Throws
    // Error "字段[name]不存在" for an unknown field and "应答中没有数据" when the section has no
    // row.
    TUnpackField FieldByName(const std::string& name) const;
    // For callers that read the same fields in every row: the position of `name` (compared
    // without regard to case) among Fields(), -1 when there is none; and the value at that
    // position in the current row, with FieldByName's rules for rows past the end and for a
    // section without rows. Throws Error for a position outside Fields().
    int FieldIndex(const std::string& name) const;
    TUnpackField FieldAt(int index) const;
    // The values of the current row, in the order of Fields(), for callers that read every field
    // of many rows; same rules as FieldAt for rows past the end and a section without rows.
    std::span<const PacketValue> CurrentRow() const;

  private:
    friend class TUnpack;
    std::vector<std::string> fields_;
    std::vector<PacketValue> values_;
    int rowCount_ = 0;
    int row_ = 0;
};

class TUnpack {
  public:
    explicit TUnpack(bool = true) {}
    // Decodes `length` bytes. Throws Error with a clear text when the buffer is truncated or
    // malformed; never reads outside the buffer.
    void Open(const char* buffer, int length);
    // Throws Error "应答数据包没有第N段" for an index the packet does not have.
    TUnpackSection& GetSection(int index);
    int SectionCount() const { return static_cast<int>(sections_.size()); }

  private:
    std::vector<TUnpackSection> sections_;
};

}  // namespace vesk
