/*
 * Pulls the saved results of the first worksheet's formula cells out of a legacy Excel workbook,
 * reading one record at a time. ReadFormulaResults opens the file as an OLE2 compound document
 * through libgsf, picks its Workbook or Book stream, and hands it to a RecordReader. ReadGlobals
 * then scans the globals substream up to its EOF. From it, ReadGlobals collects the BIFF version,
 * date base, code page, number formats, XF formats and the offset of the first sheet directory
 * entry. ReadSheetFormulas seeks the same reader to that offset and turns each FORMULA record,
 * plus the STRING record after a text result, into cell text keyed by CellKey.
 */
#include "xls/biff_stream.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "xls/cell_text.h"

namespace vesk::xls {
namespace {

// Record types the reader acts on; every other type is read and skipped.
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kBof = 0x0809;

// Deleter so that GPtr releases GLib objects with g_object_unref when it goes out of scope,
// whether on return or when an Error is thrown.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Little-endian 16-bit read; an offset past the end yields 0 instead of reading outside the
// buffer, so a short record just gives zero fields. E.g. bytes 0x00 0x06 give 0x0600.
std::uint16_t U16(const std::vector<std::uint8_t>& data, std::size_t at) {
    return at + 2 <= data.size() ? static_cast<std::uint16_t>(data[at] | data[at + 1] << 8) : 0;
}

// Two 16-bit halves, low half first; each half falls back to 0 on its own, so with only 2 bytes
// left the result is just the low half.
std::uint32_t U32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint32_t>(U16(data, at)) | static_cast<std::uint32_t>(U16(data, at + 2))
                                                           << 16;
}

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by range; e.g. 0xE9 is below 0x800 and
// becomes 0xC3 0xA9.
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

// UTF-16LE code units to UTF-8; an unpaired surrogate becomes "?".
std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Combines a high and a low surrogate, and ++i consumes the low one: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = '?';
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Maps the error byte of a formula result to the text Excel shows; a code that is not listed also
// becomes #N/A, so some text is always returned.
std::string ErrorText(std::uint8_t code) {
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
        case 0x1F:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        default:
            return "#N/A";
    }
}

// Reads BIFF records from the workbook stream, one at a time, so that memory stays at one
// record whatever the size of the workbook.
class RecordReader {
  public:
    explicit RecordReader(GsfInput* stream) : stream_(stream) {}

    // Reads the 4-byte header (type, then length, both little-endian) and then the body into data,
    // reusing its storage. It returns false only when no full header can be read, which is how the
    // end of the stream is seen. A body cut short throws instead.
    bool Next() {
        const guint8* header = gsf_input_read(stream_, 4, nullptr);
        if (!header) {
            return false;
        }
        type = static_cast<std::uint16_t>(header[0] | header[1] << 8);
        const auto length = static_cast<std::size_t>(header[2] | header[3] << 8);
        data.resize(length);
        // A length of 0 skips the read, so an empty record such as EOF needs no zero-byte read.
        if (length > 0 && !gsf_input_read(stream_, length, data.data())) {
            throw Error(Gbk("工作簿数据流不完整"));
        }
        return true;
    }

    void Seek(std::uint32_t offset) {
        // A true return from gsf_input_seek means the seek failed, so an offset outside the stream
        // raises an Error; after success, Next() reads the record at that offset.
        if (gsf_input_seek(stream_, offset, G_SEEK_SET)) {
            throw Error(Gbk("工作表位置超出工作簿数据流"));
        }
    }

    // type and data describe the last record read by Next() and are replaced by each call, so a
    // caller that needs the data after another Next() must copy it.
    std::uint16_t type = 0;
    std::vector<std::uint8_t> data;

  private:
    GsfInput* stream_;
};

// Workbook-wide settings from the globals substream, used to decode numbers and text in the sheet.
// When a record is absent the defaults apply: BIFF8, the 1900 date base, code page 1252 and no
// sheet.
struct Globals {
    bool biff8 = true;
    bool date1904 = false;
    std::uint16_t codePage = 1252;
    std::unordered_map<std::uint16_t, DateKind> customFormats;
    // Indexed by XF position: the n-th XF record's format index sits at n, so a cell's XF number
    // maps straight to its format.
    std::vector<std::uint16_t> xfFormats;
    bool haveSheet = false;
    std::uint32_t firstSheetOffset = 0;

    // Resolves a cell's XF index to a date kind: an index out of range gives None, a format
    // defined by a FORMAT record wins, and otherwise the built-in format table decides.
    DateKind DateKindOfXf(std::uint16_t xf) const {
        if (xf >= xfFormats.size()) {
            return DateKind::None;
        }
        const std::uint16_t format = xfFormats[xf];
        const auto custom = customFormats.find(format);
        return custom != customFormats.end() ? custom->second : DateKindOfBuiltinFormat(format);
    }
};

// Code-page bytes (BIFF5 text, and BIFF8 "compressed" characters, which are Latin-1) to GBK.
std::string EightBitText(const std::uint8_t* bytes, std::size_t count, std::uint16_t codePage,
                         bool compressedUnicode) {
    // Code page 936 text is passed through as bytes. Any other text, including compressed Unicode
    // whose bytes are the code points U+0000 to U+00FF, is widened byte for byte to UTF-8 and then
    // converted.
    if (!compressedUnicode && codePage == 936) {
        return std::string(reinterpret_cast<const char*>(bytes), count);
    }
    std::string utf8;
    for (std::size_t i = 0; i < count; ++i) {
        AppendUtf8(utf8, bytes[i]);
    }
    return Gbk(utf8);
}

// Extracts the code string of a FORMAT record, which follows the 2-byte format index. BIFF5 has a
// 1-byte length at 2 and the bytes from 3; BIFF8 has a 2-byte count at 2 and flags at 4 (bit 0
// means 2-byte characters), with characters from 5. An overrunning length gives an empty or
// shortened string, not an error.
std::string FormatCodeText(const std::vector<std::uint8_t>& data, const Globals& globals) {
    if (!globals.biff8) {
        const std::size_t count = data.size() > 2 ? data[2] : 0;
        return count + 3 <= data.size() ? EightBitText(&data[3], count, globals.codePage, false)
                                        : std::string();
    }
    const std::size_t count = U16(data, 2);
    const bool wide = data.size() > 4 && (data[4] & 1);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // E.g. with wide characters the third one (i = 2) starts at 5 + 4 = 9.
        const std::size_t at = 5 + i * (wide ? 2 : 1);
        if (at + (wide ? 2 : 1) > data.size()) {
            break;
        }
        // Format codes are read only for their letters, so anything beyond ASCII is a blank.
        const std::uint16_t unit = wide ? U16(data, at) : data[at];
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : ' ');
    }
    return text;
}

// Reads the globals substream from the stream's current position, which must be its start, until
// its EOF or the end of the stream. It leaves the reader just past that point.
Globals ReadGlobals(RecordReader& reader) {
    Globals globals;
    if (!reader.Next() || reader.type != kBof) {
        throw Error(Gbk("工作簿数据流不以BOF记录开始"));
    }
    // The version word 0x0600 marks BIFF8; any other value is handled with the 8-bit BIFF5
    // layouts.
    globals.biff8 = U16(reader.data, 0) == 0x0600;
    while (reader.Next() && reader.type != kEof) {
        switch (reader.type) {
            case kDateMode:
                globals.date1904 = U16(reader.data, 0) == 1;
                break;
            case kCodePage:
                globals.codePage = U16(reader.data, 0);
                break;
            case kFormat:
                // biff8 is already set from the BOF, so FormatCodeText parses with the right
                // layout; a repeated format index overwrites the earlier entry.
                globals.customFormats[U16(reader.data, 0)] =
                    DateKindOfFormatCode(FormatCodeText(reader.data, globals));
                break;
            case kXf:
                // The format index is the second word of an XF record.
                globals.xfFormats.push_back(U16(reader.data, 2));
                break;
            case kBoundSheet:
                // The first sheet, which is FreeXL's sheet 0 whatever its type, so that cells
                // and formula results come from the same sheet.
                if (!globals.haveSheet && reader.data.size() >= 6) {
                    globals.haveSheet = true;
                    // The first four bytes are the stream offset of that sheet's BOF record, which
                    // ReadSheetFormulas seeks to.
                    globals.firstSheetOffset = U32(reader.data, 0);
                }
                break;
            default:
                break;
        }
    }
    return globals;
}

// The text of a STRING record and its CONTINUE records; each CONTINUE starts with its own
// flags byte for the characters it carries.
std::string StringRecordText(RecordReader& reader, const Globals& globals) {
    // BIFF5 stores a 2-byte count and then 8-bit characters with no flags byte; the count is
    // clipped to the bytes present.
    if (!globals.biff8) {
        const std::size_t count = U16(reader.data, 0);
        return EightBitText(reader.data.data() + 2,
                            std::min(count, reader.data.size() > 2 ? reader.data.size() - 2 : 0),
                            globals.codePage, false);
    }
    const std::size_t count = U16(reader.data, 0);
    std::vector<std::uint16_t> units;
    units.reserve(count);
    // Copied because reader.Next() below replaces reader.data with each CONTINUE record.
    std::vector<std::uint8_t> chunk = reader.data;
    // In the STRING record the flags byte follows the 2-byte count at offset 2; in a CONTINUE
    // record it is at offset 0.
    std::size_t at = 2;
    while (true) {
        if (at >= chunk.size()) {
            break;
        }
        const bool wide = chunk[at] & 1;
        ++at;
        while (units.size() < count && at + (wide ? 2 : 1) <= chunk.size()) {
            units.push_back(wide ? U16(chunk, at) : chunk[at]);
            at += wide ? 2 : 1;
        }
        // Stops when count units are in, the stream ends, or the next record is not a CONTINUE; a
        // short text is kept as far as it was read.
        if (units.size() >= count || !reader.Next() || reader.type != kContinue) {
            break;
        }
        chunk = reader.data;
        at = 0;
    }
    return Gbk(Utf16ToUtf8(units));
}

// Walks the first sheet's substream from its BOF to the sheet's own EOF or the end of the stream.
// Each FORMULA record sets the text of its cell, and a text result stays empty until the STRING
// record after it supplies the characters.
void ReadSheetFormulas(RecordReader& reader, const Globals& globals, FormulaResults& results) {
    reader.Seek(globals.firstSheetOffset);
    if (!reader.Next() || reader.type != kBof) {
        throw Error(Gbk("工作表不以BOF记录开始"));
    }
    // Depth 1 is the sheet itself; deeper levels are embedded substreams whose records are skipped
    // but whose BOF and EOF are still counted.
    int depth = 1;
    bool stringPending = false;
    std::uint64_t pendingCell = 0;
    while (depth > 0 && reader.Next()) {
        if (reader.type == kBof) {
            ++depth;  // an embedded chart's substream
            continue;
        }
        if (reader.type == kEof) {
            --depth;
            continue;
        }
        if (depth != 1) {
            continue;
        }
        if (reader.type == kString && stringPending) {
            results.texts[pendingCell] = StringRecordText(reader, globals);
            stringPending = false;
            continue;
        }
        // A FORMULA record needs 14 bytes for row, column, XF and the 8-byte result; shorter ones
        // are skipped.
        if (reader.type != kFormula || reader.data.size() < 14) {
            continue;
        }
        // A decodable FORMULA record cancels a STRING still awaited by an earlier one, so a STRING
        // is matched only to the formula just before it.
        stringPending = false;
        const auto& data = reader.data;
        const std::uint64_t cell = CellKey(U16(data, 0), U16(data, 2));
        // 0xFFFF in bytes 12-13 marks a non-numeric result whose kind is in byte 6. Otherwise
        // bytes 6-13 are the double result, written as a date when the cell's XF format is a date.
        if (U16(data, 12) != 0xFFFF) {
            double value = 0;
            std::memcpy(&value, &data[6], sizeof value);
            const DateKind kind = globals.DateKindOfXf(U16(data, 4));
            results.texts[cell] = kind == DateKind::None
                                      ? NumberText(value)
                                      : SerialDateText(value, globals.date1904, kind);
            continue;
        }
        // Byte 6 gives the kind, and byte 8 gives the value for booleans and errors; e.g. kind 1
        // with byte 8 = 1 gives TRUE.
        switch (data[6]) {
            case 0:  // text: the STRING record that follows holds it
                stringPending = true;
                pendingCell = cell;
                // Cleared now so that the cell still has an entry, an empty one, when no STRING
                // record follows.
                results.texts[cell].clear();
                break;
            case 1:
                results.texts[cell] = data[8] ? "TRUE" : "FALSE";
                break;
            case 2:
                results.texts[cell] = ErrorText(data[8]);
                break;
            default:  // an empty text
                results.texts[cell].clear();
                break;
        }
    }
}

}  // namespace

// Opens the file, finds the workbook stream and runs the globals pass and then the sheet pass on
// one reader. It throws Error when the file cannot be opened, is not a compound document, or has
// no workbook stream.
FormulaResults ReadFormulaResults(const std::string& path) {
    static std::once_flag initialised;
    // gsf_init must run before any libgsf call; call_once runs it once even when several threads
    // call at the same time.
    std::call_once(initialised, [] { gsf_init(); });
    GError* error = nullptr;
    GPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &error));
    if (!file) {
        // error may be null even when the call fails, so an empty message is used then;
        // g_clear_error frees it before the throw.
        const std::string message = error ? error->message : "";
        g_clear_error(&error);
        throw Error(Gbk("无法读取文件：") + Gbk(message));
    }
    GPtr<GsfInfile> container(gsf_infile_msole_new(file.get(), &error));
    if (!container) {
        const std::string message = error ? error->message : "";
        g_clear_error(&error);
        throw Error(Gbk("不是OLE2复合文档：") + Gbk(message));
    }
    // BIFF8 files name the stream Workbook and BIFF5 files name it Book, so both names are tried.
    GPtr<GsfInput> stream(gsf_infile_child_by_name(container.get(), "Workbook"));
    if (!stream) {
        stream.reset(gsf_infile_child_by_name(container.get(), "Book"));
    }
    if (!stream) {
        throw Error(Gbk("复合文档中没有工作簿数据流"));
    }
    RecordReader reader(stream.get());
    const Globals globals = ReadGlobals(reader);
    FormulaResults results;
    // A workbook with no BOUNDSHEET record gives empty results rather than an error.
    if (globals.haveSheet) {
        ReadSheetFormulas(reader, globals, results);
    }
    return results;
}

}  // namespace vesk::xls
