#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Request and answer packets of the middleware. A packet holds sections; each section is a table
// of named fields and rows of typed values. The module uses section 0 only. The byte encoding is
// documented in docs/wire-format.md.
namespace vesk {

// One value of a packet: an integer, a text (GBK bytes), one character, or a floating value with
// the number of decimals it was sent with (0, 2 or 4).
struct PacketFloat {
    double value = 0;
    std::uint8_t precision = 0;
};
using PacketValue = std::variant<std::int32_t, std::string, char, PacketFloat>;

class TPackSection {
public:
    // Declares the shape: `fieldCount` fields and `rowCount` rows. Values are then added row by
    // row, field by field.
    void SetRange(int fieldCount, int rowCount);
    void AddField(const std::string& name);
    void AddValue(std::int32_t value);
    void AddValue(const std::string& value);
    void AddValue(const char* value) { AddValue(std::string(value)); }
    void AddValue(char value);
    void AddValue(double value, std::uint8_t precision);

    const std::vector<std::string>& Fields() const { return fields_; }
    const std::vector<PacketValue>& Values() const { return values_; }
    int RowCount() const { return rowCount_; }

private:
    int fieldCount_ = 0;
    int rowCount_ = 0;
    std::vector<std::string> fields_;
    std::vector<PacketValue> values_;
};

class TPack {
public:
    explicit TPack(bool = true) {}
    TPackSection& GetSection(int index);
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    // Encodes the packet; throws Error when a section's values do not fill its declared shape.
    const char* Buffer();
    int Length();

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
    // The value of `name` (compared without regard to case) in the current row. Once the rows are
    // walked past the end, reads stay on the last row, as the platform's data sets do. Throws
    // Error "字段[name]不存在" for an unknown field and "应答中没有数据" when the section has no row.
    TUnpackField FieldByName(const std::string& name) const;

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
    TUnpackSection& GetSection(int index);
    int SectionCount() const { return static_cast<int>(sections_.size()); }

private:
    std::vector<TUnpackSection> sections_;
};

}  // namespace vesk
