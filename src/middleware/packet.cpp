/*
 * Encodes TPack sections into one little-endian byte string, and decodes such strings back into
 * TUnpack sections that callers walk row by row. A producer declares each section's shape with
 * SetRange, then adds field names and values in row-major order. EncodedBytes checks that these
 * items fill the shape before it writes the header, the section heads, the names and the tagged
 * values. Open runs a bounds-checked Reader over the buffer and refuses any count the remaining
 * bytes cannot hold before it allocates. It installs the decoded sections only when the whole
 * buffer decodes with no bytes left over, so a failed Open leaves none. TUnpackSection keeps a row
 * cursor whose reads stay on the last row, and TUnpackField views one decoded value in place,
 * converting it to text, integer or float on demand.
 */
#include "middleware/packet.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/text.h"

// The encoding is specified in docs/wire-format.md; keep the two in step.
namespace vesk {
namespace {

// Every encoded packet starts with these two bytes, followed by kPacketVersion and a 16-bit
// section count; Open refuses any other start.
constexpr unsigned char kMagic0 = 'V';
constexpr unsigned char kMagic1 = 'K';
// Each value is written as one of these tag bytes followed by its body: four bytes for an integer,
// a four-byte length and the bytes for a text, one byte for a character, or a precision byte and
// eight bytes of IEEE bits for a float.
constexpr unsigned char kTagInteger = 0x01;
constexpr unsigned char kTagText = 0x02;
constexpr unsigned char kTagChar = 0x03;
constexpr unsigned char kTagFloat = 0x04;
// Open needs at least this many bytes before it reads anything; a packet with zero sections is
// exactly these five bytes.
constexpr std::size_t kHeaderBytes = 5;         // magic, version, section count
constexpr std::size_t kSectionHeaderBytes = 6;  // field count, row count
// Open divides the remaining byte count by this to bound how many values a section may declare.
constexpr std::size_t kMinValueBytes = 2;       // a character: tag and one byte

// The same check guards both AddValue overloads that take a float and DecodeValue, so a float can
// only enter a section, or leave a buffer, with one of these precisions.
bool ValidPrecision(unsigned precision) {
    return precision <= kMaxFixedPrecision || precision == kShortestPrecision;
}

// --- Writing ---------------------------------------------------------------------------------

void PutU8(std::string& out, unsigned value) {
    // Keeps only the low eight bits, so PutU8(out, 0x1FF) appends 0xFF.
    out.push_back(static_cast<char>(value & 0xFF));
}
// Little-endian, appended in one piece.
template <int Bytes, typename T>
void PutLittleEndian(std::string& out, T value) {
    // The bytes are gathered in a local array so the string grows once; byte i holds bits 8i to
    // 8i+7, so PutU16 of 0x1234 appends 0x34 and then 0x12.
    char bytes[Bytes];
    for (int i = 0; i < Bytes; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    out.append(bytes, Bytes);
}
void PutU16(std::string& out, unsigned value) {
    PutLittleEndian<2>(out, value);
}
void PutU32(std::string& out, std::uint32_t value) {
    PutLittleEndian<4>(out, value);
}
void PutU64(std::string& out, std::uint64_t value) {
    PutLittleEndian<8>(out, value);
}

// Every encoding check in this file ends here by throwing Error, so a partly built packet is never
// returned.
[[noreturn]] void EncodeError(const std::string& utf8Detail) {
    throw Error(Gbk("数据包编码错误：" + utf8Detail));
}

void EncodeValue(std::string& out, const PacketValue& value) {
    // An integer goes out as its two's-complement 32 bits, so -1 is written as 01 FF FF FF FF.
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        PutU8(out, kTagInteger);
        PutU32(out, static_cast<std::uint32_t>(*i));
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        // The length is checked before the tag is appended; the packet being built is a local in
        // EncodedBytes, so a throw discards it whole.
        if (s->size() > kMaxTextBytes) {
            EncodeError(fmt::format("文本长度{}字节超过上限{}字节", s->size(), kMaxTextBytes));
        }
        PutU8(out, kTagText);
        PutU32(out, static_cast<std::uint32_t>(s->size()));
        out.append(*s);
    } else if (const auto* c = std::get_if<char>(&value)) {
        PutU8(out, kTagChar);
        PutU8(out, static_cast<unsigned char>(*c));
    } else {
        // Anything else must be PacketFloat, the last alternative. The double is sent as its raw
        // 64 bits, so the value round-trips exactly.
        const auto& f = std::get<PacketFloat>(value);
        PutU8(out, kTagFloat);
        PutU8(out, f.precision);
        PutU64(out, std::bit_cast<std::uint64_t>(f.value));
    }
}

// --- Reading ---------------------------------------------------------------------------------

// Detail texts are written in UTF-8 here and turned into GBK once, when an error is raised.
[[noreturn]] void DecodeError(const std::string& utf8Detail) {
    throw Error(Gbk("应答数据包格式错误：" + utf8Detail));
}

// Where the reader is, for the error text; built into words only when an error is raised.
struct Where {
    // A negative member means that level is not known yet, and Describe leaves it out; header
    // checks use all defaults and get an empty position text.
    int section = -1;
    long long row = -1;
    int column = -1;
    const char* part = "";

    // With row >= 0 the text names section, row and column; with no row but a column it names the
    // field-name position instead. The part, which says what was being read, always comes last.
    std::string Describe() const {
        std::string text;
        if (section >= 0) {
            text += fmt::format("第{}段", section);
        }
        if (row >= 0) {
            text += fmt::format("第{}行第{}列", row, column);
        } else if (column >= 0) {
            text += fmt::format("第{}个字段名", column);
        }
        return text + part;
    }
};

// Bounds-checked cursor over the encoded bytes: every read checks the remaining length first.
class Reader {
  public:
    // Borrows the buffer, which must outlive the Reader; pos_ never exceeds size_.
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Remaining() const { return size_ - pos_; }

    // Compares against Remaining() instead of adding to pos_, so a huge count such as a 32-bit
    // text length cannot wrap around.
    void Need(std::size_t bytes, const Where& where) const {
        if (bytes > Remaining()) {
            DecodeError(fmt::format("数据被截断：{}需要{}字节，位置{}处只剩{}字节",
                                    where.Describe(), bytes, pos_, Remaining()));
        }
    }
    unsigned U8(const Where& where) {
        Need(1, where);
        return data_[pos_++];
    }
    unsigned U16(const Where& where) {
        Need(2, where);
        // Low byte first: the bytes 0x34 0x12 give 0x1234.
        unsigned value = data_[pos_] | (data_[pos_ + 1] << 8);
        pos_ += 2;
        return value;
    }
    std::uint32_t U32(const Where& where) {
        Need(4, where);
        std::uint32_t value = 0;
        // Walks from the highest byte down, shifting left each time, so the bytes 01 00 00 00 give
        // 1.
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | data_[pos_ + i];
        }
        pos_ += 4;
        return value;
    }
    std::uint64_t U64(const Where& where) {
        Need(8, where);
        // Need(8) has already passed, so both nested reads succeed; the first gives the low half.
        std::uint64_t low = U32(where);
        std::uint64_t high = U32(where);
        return low | (high << 32);
    }
    std::string Bytes(std::size_t count, const Where& where) {
        Need(count, where);
        // Copies the bytes out, so decoded names and texts stay valid after the caller frees its
        // buffer.
        std::string bytes(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return bytes;
    }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// where is taken by value, so each step can set part to name the item it reads without touching
// the caller's section, row and column.
PacketValue DecodeValue(Reader& in, Where where) {
    where.part = "的类型";
    const unsigned tag = in.U8(where);
    switch (tag) {
        case kTagInteger:
            where.part = "的整数";
            return static_cast<std::int32_t>(in.U32(where));
        case kTagText: {
            where.part = "的文本长度";
            const std::uint32_t size = in.U32(where);
            // Checked before Bytes, so a length over the limit is refused even when that many
            // bytes are present.
            if (size > kMaxTextBytes) {
                DecodeError(
                    fmt::format("{}{}字节超过上限{}字节", where.Describe(), size, kMaxTextBytes));
            }
            where.part = "的文本";
            return in.Bytes(size, where);
        }
        case kTagChar:
            where.part = "的字符";
            return static_cast<char>(in.U8(where));
        case kTagFloat: {
            where.part = "的浮点精度";
            const unsigned precision = in.U8(where);
            if (!ValidPrecision(precision)) {
                DecodeError(fmt::format("{}{}无效", where.Describe(), precision));
            }
            where.part = "的浮点数";
            const double value = std::bit_cast<double>(in.U64(where));
            return PacketFloat{value, static_cast<std::uint8_t>(precision)};
        }
        // DecodeError never returns, so no value is needed after the switch.
        default:
            where.part = "的值类型";
            DecodeError(fmt::format("{}0x{:02X}未知", where.Describe(), tag));
    }
}

// Only ASCII A to Z are folded to lower case; other bytes, such as GBK ones, must match exactly.
// Texts of different lengths are unequal at once.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view TrimBlanks(std::string_view text) {
    // Drops spaces and every control byte (0x20 and below) from both ends. The unsigned cast keeps
    // bytes from 0x80 up, which start GBK characters, from being taken as blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A whole decimal number; nullopt when the text is not one (blanks around it are allowed).
std::optional<double> ParseNumber(std::string_view text) {
    text = TrimBlanks(text);
    // from_chars rejects a leading plus, so one plus is skipped here: "+2.5" gives 2.5, while "+"
    // alone or blanks alone give nullopt.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    // Parses in the general format, so "1e3" gives 1000. The end check refuses a partial match
    // such as "12abc", and an out-of-range value sets ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::int32_t TruncateToInt32(double value) {
    // NaN has no integer value, so it gives 0.
    if (std::isnan(value)) {
        return 0;
    }
    // Truncates toward zero, then clamps: -2.7 gives -2, 3e10 gives 2147483647 and -inf gives
    // -2147483648, so the final cast is in range.
    value = std::trunc(value);
    value = std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(value);
}

}  // namespace

// --- TPackSection ----------------------------------------------------------------------------

void TPackSection::SetRange(int fieldCount, int rowCount) {
    // Checked before any member changes, so a refused call keeps the previous shape and items.
    if (fieldCount < 0 || rowCount < 0) {
        EncodeError(fmt::format("段的大小{}个字段、{}行无效", fieldCount, rowCount));
    }
    fieldCount_ = fieldCount;
    rowCount_ = rowCount;
    fields_.clear();
    values_.clear();
    // The reservation stops at 65536 values, so a large declared shape allocates only that much up
    // front and the rest grows as values are added.
    values_.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(fieldCount) * rowCount, 1 << 16));
}

// Nothing is checked here; the name count and each name's length are checked when the packet is
// encoded.
void TPackSection::AddField(const std::string& name) {
    fields_.push_back(name);
}
void TPackSection::AddValue(std::int32_t value) {
    values_.emplace_back(value);
}
// Stored unchecked; a text over kMaxTextBytes fails only when the packet is encoded.
void TPackSection::AddValue(const std::string& value) {
    values_.emplace_back(value);
}
void TPackSection::AddValue(char value) {
    values_.emplace_back(value);
}

// Only a PacketFloat is checked; the other alternatives are stored as given.
void TPackSection::AddValue(PacketValue value) {
    if (const auto* f = std::get_if<PacketFloat>(&value); f && !ValidPrecision(f->precision)) {
        EncodeError(fmt::format("浮点精度{}无效", f->precision));
    }
    values_.push_back(std::move(value));
}

// Any double, NaN or infinite included, is stored; only the precision is checked.
void TPackSection::AddValue(double value, std::uint8_t precision) {
    if (!ValidPrecision(precision)) {
        EncodeError(fmt::format("浮点精度{}无效", precision));
    }
    values_.emplace_back(PacketFloat{value, precision});
}

// --- TPack -----------------------------------------------------------------------------------

TPackSection& TPack::GetSection(int index) {
    // The upper bound keeps the section count within its 16-bit field: the highest index is 65534,
    // for 65535 sections.
    if (index < 0 || index >= kMaxSections) {
        EncodeError(fmt::format("段号{}无效", index));
    }
    if (static_cast<std::size_t>(index) >= sections_.size()) {
        // Asking for index 3 of an empty packet creates sections 0 to 3; the earlier ones stay
        // empty and encode as six zero bytes each. A reference returned earlier can be invalidated
        // when this resize moves the sections.
        sections_.resize(static_cast<std::size_t>(index) + 1);
    }
    return sections_[static_cast<std::size_t>(index)];
}

// Buffer and Length may be called in either order (as the two arguments of one call): encoding an
// unchanged packet again keeps the bytes, and so the pointer, that an earlier call returned.
const std::string& TPack::EncodedBytes() {
    // Built in a local string, so a throw from any check leaves encoded_, and any pointer Buffer
    // gave out, as they were.
    std::string encoded;
    std::size_t estimate = kHeaderBytes;
    for (const TPackSection& section : sections_) {
        // A reservation guess of 16 bytes per name and 10 per value; a wrong estimate only causes
        // reallocation.
        estimate += kSectionHeaderBytes + section.fields_.size() * 16 + section.values_.size() * 10;
    }
    encoded.reserve(estimate);
    encoded.push_back(static_cast<char>(kMagic0));
    encoded.push_back(static_cast<char>(kMagic1));
    PutU8(encoded, kPacketVersion);
    // GetSection keeps the size at 65535 or less, so the count fits two bytes.
    PutU16(encoded, static_cast<unsigned>(sections_.size()));
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const TPackSection& section = sections_[s];
        const std::size_t fieldCount = static_cast<std::size_t>(section.fieldCount_);
        const std::size_t rowCount = static_cast<std::size_t>(section.rowCount_);
        // For example, SetRange(2, 3) needs exactly 2 names and 6 values; 5 values throw here
        // before this section's head is written.
        if (section.fields_.size() != fieldCount ||
            section.values_.size() != fieldCount * rowCount) {
            EncodeError(fmt::format(
                "第{}段声明了{}个字段、{}行，实际有{}个字段名、{}个值（应为{}个）", s, fieldCount,
                rowCount, section.fields_.size(), section.values_.size(), fieldCount * rowCount));
        }
        // The field count is written in 16 bits next, so it must not exceed kMaxFields.
        if (fieldCount > kMaxFields) {
            EncodeError(fmt::format("第{}段有{}个字段，超过上限{}", s, fieldCount, kMaxFields));
        }
        // Open refuses this shape too, so it is refused here before anything is sent.
        if (fieldCount == 0 && rowCount > 0) {
            EncodeError(fmt::format("第{}段没有字段却声明了{}行", s, rowCount));
        }
        PutU16(encoded, static_cast<unsigned>(fieldCount));
        // rowCount_ is a non-negative int, so it fits the 32-bit row count.
        PutU32(encoded, static_cast<std::uint32_t>(rowCount));
        for (const std::string& name : section.fields_) {
            if (name.size() > kMaxFieldNameBytes) {
                EncodeError(
                    fmt::format("字段名长度{}字节超过上限{}字节", name.size(), kMaxFieldNameBytes));
            }
            // Names have a single length byte, which is why the limit checked above is 255.
            PutU8(encoded, static_cast<unsigned>(name.size()));
            encoded.append(name);
        }
        for (const PacketValue& value : section.values_) {
            EncodeValue(encoded, value);
        }
        // Checked after each section is appended; the limit also keeps Length's conversion to int
        // in range.
        if (encoded.size() > kMaxPacketBytes) {
            EncodeError(fmt::format("数据包长度超过上限{}字节", kMaxPacketBytes));
        }
    }
    if (encoded != encoded_) {
        encoded_ = std::move(encoded);
    }
    return encoded_;
}

const char* TPack::Buffer() {
    // Encodes again on every call; the pointer stays valid until an encoding yields different
    // bytes or the TPack is destroyed.
    return EncodedBytes().data();
}

int TPack::Length() {
    return static_cast<int>(EncodedBytes().size());
}

// --- TUnpackField ----------------------------------------------------------------------------

std::string TUnpackField::GetAsString() const {
    // An integer gives plain decimal, so -12 gives "-12"; a character gives a one-byte string.
    if (const auto* i = std::get_if<std::int32_t>(value_)) {
        return std::to_string(*i);
    }
    if (const auto* s = std::get_if<std::string>(value_)) {
        return *s;
    }
    if (const auto* c = std::get_if<char>(value_)) {
        return std::string(1, *c);
    }
    // The last alternative, formatted with the precision the value was sent with.
    const auto& f = std::get<PacketFloat>(*value_);
    return FormatPacketFloat(f.value, f.precision);
}

std::int32_t TUnpackField::GetAsInteger() const {
    if (const auto* i = std::get_if<std::int32_t>(value_)) {
        return *i;
    }
    if (const auto* f = std::get_if<PacketFloat>(value_)) {
        return TruncateToInt32(f->value);
    }
    // Texts and characters go through their string form, so the character '7' gives 7.
    const std::string text = GetAsString();
    const std::string_view trimmed = TrimBlanks(text);
    // The text is parsed into 64 bits first, so whole numbers past int32 are clamped instead of
    // refused: " 99999999999 " gives 2147483647.
    std::int64_t whole = 0;
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), whole);
    if (ec == std::errc() && end == trimmed.data() + trimmed.size() && !trimmed.empty()) {
        return TruncateToInt32(static_cast<double>(whole));
    }
    // Whatever the integer parse refuses is read as a double and truncated: "3.9" gives 3, "+5"
    // gives 5 and "1e2" gives 100. A non-number such as "abc" or an empty text gives 0.
    return TruncateToInt32(ParseNumber(text).value_or(0));
}

double TUnpackField::GetAsFloat() const {
    if (const auto* i = std::get_if<std::int32_t>(value_)) {
        return *i;
    }
    if (const auto* f = std::get_if<PacketFloat>(value_)) {
        return f->value;
    }
    // Texts and characters are parsed, so "2.50" gives 2.5 and a non-number gives 0.
    return ParseNumber(GetAsString()).value_or(0);
}

// --- TUnpackSection --------------------------------------------------------------------------

void TUnpackSection::MoveBy(int rows) {
    // Summed in long long so that row_ + rows cannot overflow, then clamped to 0..rowCount_, where
    // rowCount_ means Eof. With 5 rows, row 3 moved by 10 gives 5, and moved by -10 gives 0.
    const long long row = static_cast<long long>(row_) + rows;
    row_ = static_cast<int>(std::clamp<long long>(row, 0, rowCount_));
}

bool TUnpackSection::HasField(const std::string& name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const std::string& field) { return EqualsIgnoringCase(field, name); });
}

int TUnpackSection::FieldIndex(const std::string& name) const {
    const auto it = std::find_if(fields_.begin(), fields_.end(), [&](const std::string& field) {
        return EqualsIgnoringCase(field, name);
    });
    // When two names differ only in case, the first one wins.
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

TUnpackField TUnpackSection::FieldByName(const std::string& name) const {
    const int index = FieldIndex(name);
    // The thrown text names the field as the caller spelled it.
    if (index < 0) {
        throw Error("字段["_gbk + name + "]不存在"_gbk);
    }
    return FieldAt(index);
}

std::span<const PacketValue> TUnpackSection::CurrentRow() const {
    if (rowCount_ <= 0) {
        throw Error("应答中没有数据"_gbk);
    }
    // A cursor at Eof reads the last row: with 4 rows and row_ at 4, row 3 is used.
    const std::size_t row = static_cast<std::size_t>(std::min(row_, rowCount_ - 1));
    // Values are stored row-major, so row r of a section with 3 fields is values 3r to 3r+2.
    return std::span<const PacketValue>(values_).subspan(row * fields_.size(), fields_.size());
}

TUnpackField TUnpackSection::FieldAt(int index) const {
    // Checked before the row check, so a bad index is reported even in a section without rows.
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) {
        throw Error("字段序号超出范围("_gbk + std::to_string(index) + ")");
    }
    if (rowCount_ <= 0) {
        throw Error("应答中没有数据"_gbk);
    }
    const std::size_t row = static_cast<std::size_t>(std::min(row_, rowCount_ - 1));
    // The field points into values_ and stays valid until this TUnpack is opened again or
    // destroyed.
    return TUnpackField(&values_[row * fields_.size() + static_cast<std::size_t>(index)]);
}

// --- TUnpack ---------------------------------------------------------------------------------

void TUnpack::Open(const char* buffer, int length) {
    // Cleared first, so after any failure the TUnpack holds no sections rather than the previous
    // packet's.
    sections_.clear();
    // A null buffer is accepted only with length 0, which then fails the header length check
    // below.
    if (length < 0 || (buffer == nullptr && length > 0)) {
        DecodeError(fmt::format("长度{}无效", length));
    }
    if (static_cast<std::size_t>(length) > kMaxPacketBytes) {
        DecodeError(fmt::format("长度{}字节超过上限{}字节", length, kMaxPacketBytes));
    }
    Reader in(reinterpret_cast<const unsigned char*>(buffer), static_cast<std::size_t>(length));
    if (in.Remaining() < kHeaderBytes) {
        DecodeError(fmt::format("长度{}字节，不足包头的{}字节", length, kHeaderBytes));
    }
    const Where header;
    const unsigned magic0 = in.U8(header);
    const unsigned magic1 = in.U8(header);
    if (magic0 != kMagic0 || magic1 != kMagic1) {
        DecodeError("包头标志不是VK");
    }
    const unsigned version = in.U8(header);
    if (version != kPacketVersion) {
        DecodeError(fmt::format("版本{}不受支持（支持版本{}）", version, kPacketVersion));
    }
    const unsigned sectionCount = in.U16(header);
    // Each section needs at least its six-byte head, so 10 sections with 40 bytes left (60 > 40)
    // are refused before the vector is sized.
    if (sectionCount * kSectionHeaderBytes > in.Remaining()) {
        DecodeError(fmt::format("声明了{}段，剩余的{}字节放不下", sectionCount, in.Remaining()));
    }
    // Decoded into a local vector and moved into sections_ only after the last byte is accounted
    // for.
    std::vector<TUnpackSection> sections(sectionCount);
    for (unsigned s = 0; s < sectionCount; ++s) {
        TUnpackSection& section = sections[s];
        Where where;
        where.section = static_cast<int>(s);
        where.part = "的段头";
        const unsigned fieldCount = in.U16(where);
        const std::uint32_t rowCount = in.U32(where);
        where.part = "";
        // rowCount_ is an int, so larger counts are refused.
        if (rowCount > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
            DecodeError(fmt::format("{}的行数{}无效", where.Describe(), rowCount));
        }
        // The encoder refuses the same shape: rows with no fields would carry no values.
        if (fieldCount == 0 && rowCount > 0) {
            DecodeError(fmt::format("{}没有字段却声明了{}行", where.Describe(), rowCount));
        }
        // Every field name takes at least its length byte and every value at least two bytes, so
        // counts that the remaining bytes cannot hold are refused before anything is allocated.
        if (fieldCount > in.Remaining()) {
            DecodeError(fmt::format("{}声明了{}个字段，剩余的{}字节放不下", where.Describe(),
                                    fieldCount, in.Remaining()));
        }
        section.fields_.reserve(fieldCount);
        for (unsigned f = 0; f < fieldCount; ++f) {
            Where fieldWhere = where;
            fieldWhere.column = static_cast<int>(f);
            fieldWhere.part = "的长度";
            // A name is a length byte followed by that many bytes; Bytes refuses a length that
            // runs past the end.
            const unsigned size = in.U8(fieldWhere);
            fieldWhere.part = "";
            section.fields_.push_back(in.Bytes(size, fieldWhere));
        }
        // Computed in 64 bits, so 65535 fields times 2^31 rows cannot overflow.
        const std::uint64_t valueCount = static_cast<std::uint64_t>(fieldCount) * rowCount;
        // For example, 3 fields × 1000 rows with 100 bytes left asks for 3000 values where at most
        // 50 fit, so it is refused before the reservation.
        if (valueCount > in.Remaining() / kMinValueBytes) {
            DecodeError(fmt::format("{}声明了{}行×{}个字段，剩余的{}字节放不下", where.Describe(),
                                    rowCount, fieldCount, in.Remaining()));
        }
        section.values_.reserve(static_cast<std::size_t>(valueCount));
        Where valueWhere = where;
        for (std::uint32_t r = 0; r < rowCount; ++r) {
            // Values are read row-major, which matches the encoder's order and the layout
            // CurrentRow slices.
            valueWhere.row = r;
            for (unsigned f = 0; f < fieldCount; ++f) {
                valueWhere.column = static_cast<int>(f);
                section.values_.push_back(DecodeValue(in, valueWhere));
            }
        }
        // Set only after every value has been read; row_ is still 0, so reads start at the first
        // row.
        section.rowCount_ = static_cast<int>(rowCount);
    }
    // Bytes after the last section make the whole packet invalid.
    if (in.Remaining() != 0) {
        DecodeError(fmt::format("末尾多出{}字节", in.Remaining()));
    }
    sections_ = std::move(sections);
}

// The reference stays valid until the next Open.
TUnpackSection& TUnpack::GetSection(int index) {
    if (index < 0 || index >= SectionCount()) {
        throw Error(Gbk(fmt::format("应答数据包没有第{}段", index)));
    }
    return sections_[static_cast<std::size_t>(index)];
}

}  // namespace vesk
