/*
 * Checks a legacy Excel workbook stream record by record and writes a copy for FreeXL, while
 * collecting the cell texts FreeXL would not give. Walk::Run makes one forward pass in three fixed
 * steps. Globals reads the globals substream, FindFirstSheet passes over the substreams before the
 * first directory entry's offset, and Sheet handles that first sheet up to its EOF. Each record
 * read is copied either as it is or with a type FreeXL skips, and keeps its size, so positions up
 * to the first sheet's BOF are the same in the copy. Malformed input throws Error naming the
 * record's offset and type.
 */
#include "xls/biff_walk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "xls/cell_text.h"

namespace vesk::xls {
namespace {

// Record types the walk treats specially; any other type in the globals or the first sheet is
// hidden.
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kDimension = 0x0200;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kRow = 0x0208;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kBof = 0x0809;

// A type no BIFF version uses: FreeXL skips such a record whatever it holds.
constexpr std::uint16_t kHiddenFromFreeXl = 0xFFFF;

constexpr std::size_t kMaxRecordData = 8224;  // BIFF8's limit, and the size of FreeXL's buffer
constexpr std::uint32_t kMaxSharedStrings = 1024 * 1024;  // FreeXL refuses more
constexpr std::uint32_t kLastColumn = 255;                // IV
// FreeXL holds 16 bytes for every cell of the rectangle from A1 to the last row and the last
// column that hold a value. A sheet may leave this many cells of it empty for each one it
// fills, and any sheet may have a rectangle of the second size (4 MB).
constexpr std::uint64_t kCellsPerValue = 8;
constexpr std::uint64_t kCellsAnySheet = std::uint64_t{1} << 18;
// Serial day numbers Excel shows as dates: 1900-01-00 to 9999-12-31.
constexpr double kLastSerialDay = 2958466;

// One record as read, where data holds only the body. Every accessor goes through Byte, so a read
// beyond the body throws through Fail instead of returning stray bytes.
struct Record {
    std::uint64_t offset = 0;  // of its header, in the source stream
    std::uint16_t type = 0;
    std::vector<std::uint8_t> data;

    std::size_t Size() const { return data.size(); }
    std::uint8_t Byte(std::size_t at) const;
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    // Joins the 8 little-endian bytes into one 64-bit pattern and copies it into a double, so the
    // result does not depend on host byte order.
    double F64(std::size_t at) const {
        const std::uint64_t bits = U32(at) | static_cast<std::uint64_t>(U32(at + 4)) << 32;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// Every validation error goes through here; the message carries the record header's offset in
// decimal and its type as four hex digits, e.g. type 0x0006 prints as 0006.
[[noreturn]] void Fail(const Record& record, const char* what) {
    char type[8];
    std::snprintf(type, sizeof type, "%04X", record.type);
    throw Error(Gbk("工作簿数据流第") + std::to_string(record.offset) + Gbk("字节的记录0x") + type +
                Gbk("：") + Gbk(what));
}

std::uint8_t Record::Byte(std::size_t at) const {
    if (at >= data.size()) {
        Fail(*this, "记录比其内容短");
    }
    return data[at];
}

// ExpectSize demands an exact body length, while ExpectFits only demands that the body reach end;
// end is 64-bit so that sums of counts cannot wrap.
void ExpectSize(const Record& record, std::size_t size) {
    if (record.Size() != size) {
        Fail(record, "记录长度与其类型不符");
    }
}

void ExpectFits(const Record& record, std::uint64_t end) {
    if (end > record.Size()) {
        Fail(record, "记录长度与其内容不符");
    }
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16LE code units to UTF-8; an unpaired surrogate becomes U+FFFD, which GBK lacks.
std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Code-page bytes (BIFF5 text, and BIFF8 "compressed" characters, which are Latin-1) to GBK.
GbkText EightBitText(const std::uint8_t* bytes, std::size_t count, std::uint16_t codePage,
                     bool compressedUnicode) {
    if (!compressedUnicode && codePage == 936) {
        return {std::string(reinterpret_cast<const char*>(bytes), count), false};
    }
    std::string utf8;
    for (std::size_t i = 0; i < count; ++i) {
        AppendUtf8(utf8, bytes[i]);
    }
    return GbkOfUtf8(utf8);
}

// Returns nullopt for a code that is not listed, which ConstantText turns into an error.
std::optional<std::string> ErrorText(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return std::nullopt;
    }
}

// An RK value: a 30-bit integer or the high 30 bits of a double, either perhaps divided by 100.
double RkValue(std::uint32_t rk) {
    double value = 0;
    // With bit 1 set the value is a signed 30-bit integer, and the arithmetic shift keeps its
    // sign. E.g. rk = 0x193 gives 403 >> 2 = 100, and bit 0 then divides it by 100 to give 1.
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // With bit 1 clear, the value with its two flag bits masked off becomes the top 32 bits of
        // a double whose low 32 bits are zero.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// The shared string table, checked as FreeXL parses it: a string's header lies in one record;
// its characters run into one CONTINUE record at most (which starts with its own flags byte);
// the rich-text runs and phonetic data after a string run into the next record at most, and not
// at all after a string that was itself continued. FreeXL reads past its record otherwise.
class SharedStrings {
  public:
    bool Present() const { return present_; }
    bool Open() const { return open_; }
    std::uint32_t Count() const { return count_; }

    // Starts the table from an SST record, whose bytes 4-7 hold the string count and whose strings
    // begin at offset 8; a second SST is refused.
    void Begin(const Record& sst) {
        if (present_) {
            Fail(sst, "第二个共享字符串表");
        }
        ExpectFits(sst, 8);
        present_ = open_ = true;
        count_ = left_ = sst.U32(4);
        if (count_ > kMaxSharedStrings) {
            Fail(sst, "共享字符串过多");
        }
        Strings(sst, 8);
    }

    // Resumes in a CONTINUE record where the last record stopped. A split string's characters go
    // on after a fresh flags byte, followed by extraLeft_ bytes of runs and phonetic data, and all
    // of it must fit here. E.g. with 5 wide characters left, 1 + 10 = 11 bytes are passed. A spill
    // only passes the overflowing extra bytes.
    void Continue(const Record& record) {
        std::uint64_t at = 0;
        if (split_) {
            const bool wide = record.Byte(0) & 1;
            at = 1 + std::uint64_t{charsLeft_} * (wide ? 2 : 1);
            if (at > record.Size() || at + extraLeft_ > record.Size()) {
                Fail(record, "共享字符串跨越两个以上的记录");
            }
            at += extraLeft_;
            split_ = false;
        } else if (spill_ > 0) {
            at = spill_;
            spill_ = 0;
            // While strings remain, the spilled extra data must end before this record does.
            if (left_ > 0 && at >= record.Size()) {
                Fail(record, "共享字符串的附加数据跨越两个以上的记录");
            }
        }
        Strings(record, static_cast<std::size_t>(at));
    }

    // A record that is no CONTINUE ends the table.
    void End(const Record& record) {
        // Called for every globals record that is not a CONTINUE. The table is complete only when
        // every announced string has begun and none is split. Once it is closed, later CONTINUE
        // records are hidden instead of parsed.
        if (open_ && (left_ > 0 || split_)) {
            Fail(record, "共享字符串表不完整");
        }
        open_ = false;
    }

  private:
    // Parses strings from at while any remain. A string whose characters cross the record end sets
    // split_ and returns, and one whose extra data crosses sets spill_ and returns, so Continue
    // knows where the next record resumes.
    void Strings(const Record& record, std::size_t at) {
        while (left_ > 0 && at < record.Size()) {
            const std::uint16_t characters = record.U16(at);
            const std::uint8_t flags = record.Byte(at + 2);
            const bool runs = flags & 8;
            const bool phonetic = flags & 4;
            // The header holds a 2-byte count and a flags byte, then 2 bytes of run count if bit 3
            // is set and 4 bytes of phonetic size if bit 2 is set; e.g. flags 0x0D give 3 + 2 + 4
            // = 9.
            const std::size_t header = 3 + (runs ? 2 : 0) + (phonetic ? 4 : 0);
            ExpectFits(record, at + header);
            // Each rich-text run takes 4 bytes.
            const std::uint64_t extra = (runs ? 4 * std::uint64_t{record.U16(at + 3)} : 0) +
                                        (phonetic ? record.U32(at + 3 + (runs ? 2 : 0)) : 0);
            if (characters == 0) {
                Fail(record, "共享字符串长度为0");
            }
            at += header;
            --left_;
            const bool wide = flags & 1;
            const std::uint64_t bytes = std::uint64_t{characters} * (wide ? 2 : 1);
            const std::size_t available = record.Size() - at;
            if (bytes > available) {
                // A wide string may break only between 2-byte characters, so an odd number of
                // bytes before the record end is refused.
                if (wide && available % 2 != 0) {
                    Fail(record, "共享字符串在字符中间断开");
                }
                if (extra > kMaxRecordData) {
                    Fail(record, "共享字符串的附加数据过长");
                }
                split_ = true;
                // E.g. 10 wide characters with 6 bytes left put 3 here and leave charsLeft_ at 7.
                charsLeft_ =
                    characters - static_cast<std::uint32_t>(wide ? available / 2 : available);
                extraLeft_ = static_cast<std::uint32_t>(extra);
                return;
            }
            const std::uint64_t end = at + bytes + extra;
            if (end > record.Size()) {
                if (end - record.Size() > kMaxRecordData) {
                    Fail(record, "共享字符串的附加数据过长");
                }
                // spill_ counts the extra bytes that fall in the next record.
                spill_ = end - record.Size();
                return;
            }
            at = static_cast<std::size_t>(end);
        }
    }

    bool present_ = false;
    bool open_ = false;
    // count_ is the string count the SST announced, which bounds the indexes of LABELSST records.
    std::uint32_t count_ = 0;
    std::uint32_t left_ = 0;  // strings not yet begun
    bool split_ = false;      // the last string's characters go on in the next record
    // charsLeft_ and extraLeft_ describe a split string: the characters still to read and the
    // extra bytes after them.
    std::uint32_t charsLeft_ = 0;
    std::uint32_t extraLeft_ = 0;
    std::uint64_t spill_ = 0;  // bytes of the last string's extra data in the next record
};

// Holds all state of one pass. Run's order matters: Sheet relies on the version, formats and
// first-sheet offset found by Globals, and on FindFirstSheet leaving the first sheet's BOF as the
// current record.
class Walk {
  public:
    Walk(WorkbookStream& stream, FreeXlCopy& copy) : stream_(stream), copy_(copy) {}

    OwnCells Run() {
        Globals();
        FindFirstSheet();
        Sheet();
        return std::move(own_);
    }

  private:
    // Reads the next record; false at the end of the stream.
    bool Next() {
        // Remaining() of 0 is the clean end, while a partial header or body throws. The offset is
        // set before reading, so a failure reports where the record began.
        if (stream_.Remaining() == 0) {
            return false;
        }
        record_.offset = stream_.Position();
        record_.type = 0;
        record_.data.clear();
        std::uint8_t header[4];
        if (!stream_.Read(sizeof header, header)) {
            Fail(record_, "记录头不完整");
        }
        record_.type = static_cast<std::uint16_t>(header[0] | header[1] << 8);
        const auto length = static_cast<std::size_t>(header[2] | header[3] << 8);
        if (record_.type == 0) {
            Fail(record_, "记录类型为0");
        }
        if (length > kMaxRecordData) {
            Fail(record_, "记录长度超过8224字节");
        }
        record_.data.resize(length);
        if (!stream_.Read(length, record_.data.data())) {
            Fail(record_, "记录在数据流结尾处不完整");
        }
        return true;
    }

    // Writes the current body under the given type with its own length, so a hidden record takes
    // exactly as many bytes as the original.
    void Copy(std::uint16_t type) {
        const auto length = static_cast<std::uint16_t>(record_.Size());
        const std::uint8_t header[4] = {
            static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
            static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
        copy_.Append(header, sizeof header);
        copy_.Append(record_.data.data(), record_.Size());
    }
    void Keep() { Copy(record_.type); }
    void Hide() { Copy(kHiddenFromFreeXl); }

    // The BOF must come first with version 0x0500 or 0x0600, and the loop ends only at EOF; a
    // nested BOF or a FILEPASS record is fatal. BOF, EOF, SST with its CONTINUE records, the first
    // BOUNDSHEET and a BIFF5 CODEPAGE are kept, and other records are hidden.
    void Globals() {
        if (!Next() || record_.type != kBof) {
            Fail(record_, "工作簿数据流不以BOF记录开始");
        }
        const std::uint16_t version = record_.U16(0);
        if (version != 0x0600 && version != 0x0500) {
            Fail(record_, "不支持的BIFF版本");
        }
        biff8_ = version == 0x0600;
        CheckBof();
        Keep();
        while (true) {
            if (!Next()) {
                Fail(record_, "全局记录没有EOF");
            }
            // Any record that is not a CONTINUE closes an open shared string table, checking first
            // that the table is complete.
            if (record_.type != kContinue) {
                strings_.End(record_);
            }
            switch (record_.type) {
                case kEof:
                    ExpectSize(record_, 0);
                    Keep();
                    return;
                case kBof:
                    Fail(record_, "全局记录中出现BOF");
                case kFilePass:
                    Fail(record_, "工作簿已加密");
                case kCodePage:
                    ExpectSize(record_, 2);
                    codePage_ = record_.U16(0);
                    // FreeXL reads BIFF8 text as UTF-16 whatever the code page says.
                    biff8_ ? Hide() : Keep();
                    break;
                case kDateMode:
                    ExpectSize(record_, 2);
                    date1904_ = record_.U16(0) == 1;
                    Hide();
                    break;
                case kFormat:
                    Format();
                    Hide();
                    break;
                case kXf:
                    // An XF body is 20 bytes in BIFF8 and 16 in BIFF5; its date kind is resolved
                    // now from the FORMAT records read so far.
                    ExpectSize(record_, biff8_ ? 20 : 16);
                    xfKinds_.push_back(FormatKind(record_.U16(2)));
                    Hide();
                    break;
                case kBoundSheet:
                    BoundSheet();
                    break;
                case kSst:
                    strings_.Begin(record_);
                    Keep();
                    break;
                case kContinue:
                    if (strings_.Open()) {
                        strings_.Continue(record_);
                        Keep();
                    } else {
                        Hide();
                    }
                    break;
                default:
                    Hide();
                    break;
            }
        }
    }

    void CheckBof() const {
        // A BOF body must have at least 16 bytes in BIFF8 and 8 in BIFF5.
        if (record_.Size() < (biff8_ ? 16u : 8u)) {
            Fail(record_, "记录长度与其类型不符");
        }
    }

    // A number format: only its kind of date counts, for the formats of cells and results.
    void Format() {
        std::string code;
        if (biff8_) {
            // BIFF8 has a 2-byte count at 2, flags at 4 (bit 0 means 2-byte characters) and
            // characters from 5, and the whole string must fit in the record.
            const std::uint16_t count = record_.U16(2);
            const bool wide = record_.Byte(4) & 1;
            ExpectFits(record_, 5 + std::uint64_t{count} * (wide ? 2 : 1));
            for (std::size_t i = 0; i < count; ++i) {
                // Format codes are read only for their letters: anything beyond ASCII is a blank.
                const std::uint16_t unit = wide ? record_.U16(5 + 2 * i) : record_.Byte(5 + i);
                code.push_back(unit < 0x80 ? static_cast<char>(unit) : ' ');
            }
        } else {
            // BIFF5 has a 1-byte length at 2 and 8-bit characters from 3.
            const std::uint8_t count = record_.Byte(2);
            ExpectFits(record_, 3 + std::uint64_t{count});
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t unit = record_.Byte(3 + i);
                code.push_back(unit < 0x80 ? static_cast<char>(unit) : ' ');
            }
        }
        // The format index is the record's first word; a repeated index overwrites the earlier
        // code.
        formats_[record_.U16(0)] = DateKindOfFormatCode(code);
    }

    DateKind FormatKind(std::uint16_t format) const {
        const auto custom = formats_.find(format);
        return custom != formats_.end() ? custom->second : DateKindOfBuiltinFormat(format);
    }

    DateKind XfKind(std::uint16_t xf) const {
        return xf < xfKinds_.size() ? xfKinds_[xf] : DateKind::None;
    }

    // The first entry of the sheet directory is FreeXL's sheet 0 whatever its type; FreeXL
    // learns of no other sheet.
    void BoundSheet() {
        // The name length is byte 6 in both versions. BIFF8 follows it with a flags byte of 0 or 1
        // for 8-bit or 16-bit characters, so a name of 6 wide characters needs 8 + 12 = 20 bytes.
        const std::uint8_t characters = record_.Byte(6);
        if (characters == 0) {
            Fail(record_, "工作表名称为空");
        }
        if (biff8_) {
            const std::uint8_t flags = record_.Byte(7);
            if (flags > 1) {
                Fail(record_, "工作表名称的标志无效");
            }
            ExpectFits(record_, 8 + std::uint64_t{characters} * (flags ? 2 : 1));
        } else {
            ExpectFits(record_, 7 + std::uint64_t{characters});
        }
        if (firstSheet_) {
            Hide();
            return;
        }
        // The first four bytes give the offset of the sheet's BOF in the source stream, which
        // FindFirstSheet compares with record offsets.
        firstSheet_ = record_.U32(0);
        Keep();
    }

    // Other sheets before the first one keep their BOF and EOF records, which FreeXL wants
    // between sheets, and hide the rest.
    void FindFirstSheet() {
        if (!firstSheet_) {
            Fail(record_, "工作簿中没有工作表");
        }
        // Reads until a record starts exactly at the first sheet's offset. Each record before it
        // must be the BOF of another substream, which is walked to its matching EOF with nesting
        // counted. Passing the offset means it does not point at a record start.
        while (true) {
            if (!Next()) {
                Fail(record_, "找不到第一个工作表");
            }
            if (record_.offset == *firstSheet_) {
                return;
            }
            if (record_.offset > *firstSheet_ || record_.type != kBof) {
                Fail(record_, "第一个工作表的位置不在记录的开头");
            }
            Keep();
            for (int depth = 1; depth > 0;) {
                if (!Next()) {
                    Fail(record_, "工作表没有EOF");
                }
                depth += record_.type == kBof ? 1 : record_.type == kEof ? -1 : 0;
                depth > 0 ? Hide() : Keep();
            }
        }
    }

    void Sheet() {
        if (record_.type != kBof) {
            Fail(record_, "第一个工作表不以BOF记录开始");
        }
        CheckBof();
        Keep();
        // FreeXL sizes its cell table by the first DIMENSION it meets: this one, set at the end
        // to the cells FreeXL stores. The sheet's own are hidden.
        dimensionAt_ = copy_.Size();
        // A header of type 0x0200 with length 14 (BIFF8) or 10 (BIFF5); the body bytes start as
        // zeros.
        const std::uint8_t dimension[18] = {0x00, 0x02,
                                            biff8_ ? std::uint8_t{14} : std::uint8_t{10}};
        copy_.Append(dimension, biff8_ ? 18 : 14);
        for (int depth = 1;;) {
            if (!Next()) {
                Fail(record_, "工作表没有EOF");
            }
            // After a STRING whose characters go on, only CONTINUE records may follow until the
            // text is complete.
            if (record_.type != kContinue && text_.active) {
                Fail(record_, "公式的文字结果不完整");
            }
            // Every record inside an embedded substream is hidden, and depth still counts nested
            // BOF and EOF so that the sheet's own EOF is found.
            if (depth > 1) {  // an embedded chart's substream
                depth += record_.type == kBof ? 1 : record_.type == kEof ? -1 : 0;
                Hide();
                continue;
            }
            switch (record_.type) {
                case kBof:
                    ++depth;
                    Hide();
                    break;
                case kEof:
                    ExpectSize(record_, 0);
                    Keep();
                    SetDimension();
                    return;
                case kDimension:
                    Dimension();
                    Hide();
                    break;
                case kNumber:
                    ExpectSize(record_, 14);
                    Number(record_.U16(0), record_.U16(2), record_.U16(4), record_.F64(6));
                    Keep();
                    break;
                case kRk:
                    ExpectSize(record_, 10);
                    Number(record_.U16(0), record_.U16(2), record_.U16(4), RkValue(record_.U32(6)));
                    Keep();
                    break;
                case kMulRk:
                    MulRk();
                    Keep();
                    break;
                case kLabel:
                    Label();
                    Keep();
                    break;
                case kLabelSst:
                    ExpectSize(record_, 10);
                    // The index in bytes 6-9 must refer to a string the table announced.
                    if (!strings_.Present() || record_.U32(6) >= strings_.Count()) {
                        Fail(record_, "共享字符串序号超出共享字符串表");
                    }
                    ValueCell(record_.U16(0), record_.U16(2));
                    Keep();
                    break;
                case kBoolErr:
                    // FreeXL does not see the constant; its text goes into own_ instead.
                    BoolErr();
                    Hide();
                    break;
                case kFormula:
                    // The FORMULA record is hidden, and its saved result goes into own_.
                    Formula();
                    Hide();
                    break;
                case kString:
                    StringResult();
                    Hide();
                    break;
                case kContinue:
                    if (text_.active) {
                        TextCharacters(1, record_.Byte(0) & 1);
                    }
                    Hide();
                    break;
                case kRow:
                    // ROW records are only checked for their 16-byte size.
                    ExpectSize(record_, 16);
                    Hide();
                    break;
                case kBlank:
                    ExpectSize(record_, 6);
                    Column(record_.U16(2));
                    Hide();
                    break;
                case kMulBlank:
                    MulBlank();
                    Hide();
                    break;
                default:
                    Hide();
                    break;
            }
        }
    }

    // Records the sheet's own DIMENSION, whose row and column limits lie one past the last index.
    // In BIFF8 the rows are 32-bit at 4 and the columns at 10; in BIFF5 the rows are at 2 and the
    // columns at 6. Later cells must fit inside these limits.
    void Dimension() {
        ExpectSize(record_, biff8_ ? 14 : 10);
        declared_ = true;
        declaredRows_ = biff8_ ? record_.U32(4) : record_.U16(2);
        declaredColumns_ = biff8_ ? record_.U16(10) : record_.U16(6);
    }

    void Column(std::uint32_t column) const {
        if (column > kLastColumn) {
            Fail(record_, "列号超出IV");
        }
    }

    // A cell FreeXL stores (or, for an error or boolean constant, used to): inside the sheet's
    // DIMENSION, as FreeXL demands.
    void DeclaredCell(std::uint32_t row, std::uint32_t column) const {
        Column(column);
        if (declared_ && (row >= declaredRows_ || column >= declaredColumns_)) {
            Fail(record_, "单元格在工作表的DIMENSION之外");
        }
    }

    // rows_ and columns_ end one past the largest stored index, and values_ counts the stored
    // cells for SetDimension.
    void ValueCell(std::uint32_t row, std::uint32_t column) {
        DeclaredCell(row, column);
        rows_ = std::max(rows_, row + 1);
        columns_ = std::max(columns_, column + 1);
        ++values_;
    }

    std::string ValueText(double value, std::uint16_t xf) const {
        const DateKind kind = XfKind(xf);
        // Only values from 0 up to kLastSerialDay are shown as dates. Negative values, larger ones
        // and NaN, which fails the comparison, fall back to NumberText.
        if (kind == DateKind::None || !(value >= 0 && value < kLastSerialDay)) {
            return NumberText(value);
        }
        return SerialDateText(value, date1904_, kind);
    }

    // FreeXL reads every number as a number (it sees no formats); a date-formatted one is
    // answered here, by the rule of the formula results.
    void Number(std::uint32_t row, std::uint32_t column, std::uint16_t xf, double value) {
        ValueCell(row, column);
        // A plain number needs no entry, since FreeXL's own reading is used.
        if (XfKind(xf) != DateKind::None) {
            own_[CellKey(row, column)] = OwnCell{ValueText(value, xf)};
        }
    }

    void MulRk() {
        const std::size_t size = record_.Size();
        // A MULRK holds the row and first column, then a 6-byte XF and RK pair per cell, then the
        // last column in its final 2 bytes. E.g. 18 bytes hold (18 - 6) / 6 = 2 cells, and the
        // last column must be first + 1.
        if (size < 12 || (size - 6) % 6 != 0) {
            Fail(record_, "记录长度与其类型不符");
        }
        const std::size_t count = (size - 6) / 6;
        const std::uint32_t row = record_.U16(0);
        const std::uint32_t first = record_.U16(2);
        if (record_.U16(size - 2) != first + count - 1) {
            Fail(record_, "记录的列范围与其长度不符");
        }
        for (std::size_t i = 0; i < count; ++i) {
            Number(row, static_cast<std::uint32_t>(first + i), record_.U16(4 + 6 * i),
                   RkValue(record_.U32(6 + 6 * i)));
        }
    }

    void MulBlank() {
        const std::size_t size = record_.Size();
        // A MULBLANK holds a 2-byte XF per cell between its 4-byte head and its last column; e.g.
        // 12 bytes mean 3 cells. Only the column range is checked, since blanks do not count as
        // values.
        if (size < 8 || (size - 6) % 2 != 0) {
            Fail(record_, "记录长度与其类型不符");
        }
        const std::size_t last = record_.U16(2) + (size - 6) / 2 - 1;
        if (record_.U16(size - 2) != last) {
            Fail(record_, "记录的列范围与其长度不符");
        }
        Column(static_cast<std::uint32_t>(last));
    }

    // A text cell, framed as FreeXL frames it (a BIFF8 text may announce rich-text runs and
    // phonetic data in its flags, which FreeXL steps over).
    void Label() {
        // The character count is at 6. In BIFF8 the flags byte at 8 adds 2 bytes of run count and
        // 4 of phonetic size before the characters. E.g. 4 wide characters with flags 0x09 need 8
        // + 3 + 8 = 19 bytes.
        const std::uint16_t characters = record_.U16(6);
        if (biff8_) {
            const std::uint8_t flags = record_.Byte(8);
            const std::size_t header = 1 + ((flags & 8) ? 2 : 0) + ((flags & 4) ? 4 : 0);
            if (characters == 0) {
                Fail(record_, "文字单元格长度为0");
            }
            ExpectFits(record_, 8 + header + std::uint64_t{characters} * ((flags & 1) ? 2 : 1));
        } else {
            ExpectFits(record_, 8 + std::uint64_t{characters});
        }
        ValueCell(record_.U16(0), record_.U16(2));
    }

    void BoolErr() {
        // BOOLERR holds the row, the column, the XF, a value byte, and a byte that is 1 for an
        // error and 0 for a boolean.
        ExpectSize(record_, 8);
        const std::uint32_t row = record_.U16(0);
        const std::uint32_t column = record_.U16(2);
        DeclaredCell(row, column);
        own_[CellKey(row, column)] = OwnCell{ConstantText(record_.Byte(6), record_.Byte(7))};
    }

    // An error or boolean value, as Excel shows it.
    std::string ConstantText(std::uint8_t value, std::uint8_t isError) const {
        if (isError > 1) {
            Fail(record_, "布尔或错误值的类型未知");
        }
        if (!isError) {
            return value ? "TRUE" : "FALSE";
        }
        const auto text = ErrorText(value);
        if (!text) {
            Fail(record_, "错误值未知");
        }
        return *text;
    }

    void Formula() {
        // The result and the expression length at 20 must fit, and then the expression bytes from
        // 22.
        ExpectFits(record_, 22);
        ExpectFits(record_, 22 + std::uint64_t{record_.U16(20)});
        const std::uint32_t row = record_.U16(0);
        const std::uint32_t column = record_.U16(2);
        Column(column);
        const std::uint64_t cell = CellKey(row, column);
        // A new formula cancels a STRING result still awaited by the formula before it.
        pendingText_.reset();
        OwnCell& result = own_[cell];
        // Reset so that a repeated cell drops any earlier text.
        result = OwnCell{};
        // 0xFFFF in bytes 12-13 marks a non-numeric result; otherwise bytes 6-13 are the double
        // result.
        if (record_.U16(12) != 0xFFFF) {
            result.text = ValueText(record_.F64(6), record_.U16(4));
            return;
        }
        switch (record_.Byte(6)) {
            case 0:  // text: the STRING record that follows holds it
                result.noSavedResult = true;
                pendingText_ = cell;
                break;
            case 1:
                result.text = ConstantText(record_.Byte(8), 0);
                break;
            case 2:
                result.text = ConstantText(record_.Byte(8), 1);
                break;
            case 3:  // what tools that do not calculate write
                result.noSavedResult = true;
                break;
            default:
                Fail(record_, "公式结果的类型未知");
        }
    }

    // The text result of the formula before it; its characters may go on in CONTINUE records,
    // each with its own flags byte.
    void StringResult() {
        // A STRING record with no text-result formula just before it is ignored.
        if (!pendingText_) {
            return;
        }
        const std::uint64_t cell = *pendingText_;
        pendingText_.reset();
        const std::uint16_t characters = record_.U16(0);
        // BIFF5 has a 2-byte count and 8-bit characters, all in this one record.
        if (!biff8_) {
            ExpectFits(record_, 2 + std::uint64_t{characters});
            const GbkText text =
                EightBitText(record_.data.data() + 2, characters, codePage_, false);
            own_[cell] = OwnCell{text.text, text.outsideGbk};
            return;
        }
        // BIFF8 has a flags byte at 2 and characters from 3. text_ goes on collecting in CONTINUE
        // records, which each resume at offset 1 after their own flags byte.
        text_ = PendingText{true, cell, characters, {}};
        text_.units.reserve(characters);
        TextCharacters(3, record_.Byte(2) & 1);
    }

    // Appends characters from at until the announced count is reached or the record ends. Once the
    // text is complete, it is stored for the cell and text_ is reset, so Sheet stops expecting
    // CONTINUE records. A count of 0 completes at once.
    void TextCharacters(std::size_t at, bool wide) {
        while (text_.units.size() < text_.characters && at < record_.Size()) {
            if (wide) {
                text_.units.push_back(record_.U16(at));
                at += 2;
            } else {
                text_.units.push_back(record_.Byte(at));
                ++at;
            }
        }
        if (text_.units.size() == text_.characters) {
            const GbkText text = GbkOfUtf8(Utf16ToUtf8(text_.units));
            own_[text_.cell] = OwnCell{text.text, text.outsideGbk};
            text_ = PendingText{};
        }
    }

    void SetDimension() {
        // The rectangle rows_ by columns_ may pass kCellsAnySheet only up to kCellsPerValue cells
        // per stored value. E.g. 1000 values allow 2^18 = 262144 cells, and 100000 values allow
        // 800000.
        const std::uint64_t cells = std::uint64_t{rows_} * columns_;
        if (cells > std::max(kCellsAnySheet, kCellsPerValue * values_)) {
            Fail(record_, "工作表的范围远大于其数据");
        }
        if (!biff8_ && rows_ > 0xFFFF) {
            Fail(record_, "BIFF5工作表的行数超出范围");
        }
        // rwMic, rwMac, colMic, colMac and a reserved word; BIFF5 has 16-bit rows.
        std::vector<std::uint8_t> fields;
        const auto put = [&fields](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                fields.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
            }
        };
        // E.g. BIFF8 with rows_ 3 and columns_ 2 writes the bytes 00000000 03000000 0000 0200 0000
        // after the header.
        const int rowBytes = biff8_ ? 4 : 2;
        put(0, rowBytes);
        put(rows_, rowBytes);
        put(0, 2);
        put(columns_, 2);
        put(0, 2);
        copy_.Overwrite(dimensionAt_ + 4, fields.data(), fields.size());
    }

    // A BIFF8 formula text being read across a STRING record and its CONTINUE records.
    struct PendingText {
        bool active = false;
        std::uint64_t cell = 0;
        std::size_t characters = 0;
        std::vector<std::uint16_t> units;
    };

    WorkbookStream& stream_;
    FreeXlCopy& copy_;
    Record record_;
    bool biff8_ = true;
    bool date1904_ = false;
    std::uint16_t codePage_ = 1252;
    std::unordered_map<std::uint16_t, DateKind> formats_;
    std::vector<DateKind> xfKinds_;
    SharedStrings strings_;
    // Empty until the first BOUNDSHEET is read; then the offset of its sheet's BOF.
    std::optional<std::uint32_t> firstSheet_;
    std::uint64_t dimensionAt_ = 0;
    bool declared_ = false;
    std::uint32_t declaredRows_ = 0;
    std::uint32_t declaredColumns_ = 0;
    std::uint32_t rows_ = 0;
    std::uint32_t columns_ = 0;
    std::uint64_t values_ = 0;
    // The cell of the last FORMULA whose text result is awaited in the next STRING record.
    std::optional<std::uint64_t> pendingText_;
    PendingText text_;
    OwnCells own_;
};

}  // namespace

// Runs one walk over the stream from its current position, appending to copy; it throws Error at
// the first malformed record.
OwnCells WalkWorkbook(WorkbookStream& stream, FreeXlCopy& copy) {
    return Walk(stream, copy).Run();
}

}  // namespace vesk::xls
