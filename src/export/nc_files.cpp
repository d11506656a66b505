#include "export/nc_files.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <future>
#include <span>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/safe_save.h"
#include "common/strutils.h"
#include "common/text.h"
#include "dbf/qx_dbf.h"
#include "export/nc_fields.h"
#include "export/nc_numbers.h"
#include "middleware/packet.h"

namespace vesk {
namespace {

constexpr std::size_t kBillCodeCounterWidth = 10;
constexpr std::size_t kKeyValueWidth = 12;

// Bytes that would break a line's columns. A GBK trail byte is never one of them, so the bytes
// can be looked at one by one.
constexpr std::array<bool, 256> kBreaksColumns = [] {
    std::array<bool, 256> table{};
    table[','] = table['"'] = table['\r'] = table['\n'] = true;
    return table;
}();

bool NeedsQuotes(std::string_view value) {
    bool breaks = false;  // no early exit: the loop stays free of branches
    for (const char c : value) {
        breaks |= kBreaksColumns[static_cast<unsigned char>(c)];
    }
    return breaks;
}

// Every byte that breaks columns is below '-', and most texts have no such byte at all, so a
// word of bytes at a time is first tested for any byte below '-' (the high bit of a byte of the
// result shows one); only a text that has one is looked at byte by byte.
template <typename Word>
Word BelowDash(Word word) {
    constexpr Word kOnes = static_cast<Word>(0x0101010101010101);
    return (word - kOnes * '-') & ~word & (kOnes * 0x80);
}

template <typename Word>
Word LoadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Copies `text` to `out` and returns the end; `breaks` is set when the text needs quotes. Texts
// of up to 16 bytes, nearly all of them, are moved as two words that may overlap, without a
// library call.
[[gnu::always_inline]] inline char* CopyText(char* out, std::string_view text, bool& breaks) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    bool below = false;
    if (size > 16) {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            any |= BelowDash(LoadWord<std::uint64_t>(bytes + i));
        }
        below = (any | BelowDash(LoadWord<std::uint64_t>(bytes + size - 8))) != 0;
        std::memcpy(out, bytes, size);
    } else if (size >= 8) {
        const auto head = LoadWord<std::uint64_t>(bytes);
        const auto tail = LoadWord<std::uint64_t>(bytes + size - 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + size - 8, &tail, 8);
        below = (BelowDash(head) | BelowDash(tail)) != 0;
    } else if (size >= 4) {
        const auto head = LoadWord<std::uint32_t>(bytes);
        const auto tail = LoadWord<std::uint32_t>(bytes + size - 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + size - 4, &tail, 4);
        below = (BelowDash(head) | BelowDash(tail)) != 0;
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = bytes[i];
            below |= static_cast<unsigned char>(bytes[i]) < '-';
        }
    }
    breaks = below && NeedsQuotes(text);
    return out + size;
}

void AppendQuoted(std::string& out, std::string_view value) {
    out += '"';
    for (const char c : value) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// The length of `value` without surrounding blanks.
std::size_t TrimmedLength(std::string_view value) {
    const auto first = std::find_if_not(value.begin(), value.end(), IsBlank);
    const auto last = std::find_if_not(value.rbegin(), value.rend(), IsBlank).base();
    return first < last ? static_cast<std::size_t>(last - first) : 0;
}

// A text file's bytes gathered in blocks and handed to the file a block at a time: one write
// call per block instead of one per line. The two blocks (one being made, one being written) are
// the writer's only memory besides the answer; a block grows only for an item longer than itself.
class BlockWriter {
  public:
    static constexpr std::size_t kBlockBytes = 1 << 20;

    explicit BlockWriter(SafeFileWriter& out)
        : out_(out), block_(kBlockBytes), spare_(kBlockBytes) {}
    // A block still being written when the export failed is waited for, its failure dropped:
    // the file is discarded with the writer's own failure.
    ~BlockWriter() {
        if (writing_.valid()) {
            writing_.wait();
        }
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Room for `bytes` bytes at the returned pointer. Bytes written there count once Commit has
    // been called with their end; a later Reserve may reuse the room of bytes not committed.
    char* Reserve(std::size_t bytes) {
        if (block_.size() - used_ < bytes) {
            Flush();
            if (block_.size() < bytes) {
                block_.resize(bytes);
            }
        }
        return block_.data() + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - block_.data()); }

    // Hands the block to a writing thread and goes on in the other one: the system's copy of a
    // block into the file takes about as long as making the next, and the two overlap. Throws
    // Error when the file did not take the previous block.
    void Flush() {
        Wait();
        std::swap(block_, spare_);
        const std::string_view bytes(spare_.data(), used_);
        writing_ = std::async(std::launch::async, [this, bytes] { out_.Write(bytes); });
        used_ = 0;
    }

    // Writes what is left and waits until the file holds all of it. Throws Error when it did not.
    void Finish() {
        Flush();
        Wait();
    }

  private:
    void Wait() {
        if (writing_.valid()) {
            writing_.get();
        }
    }

    SafeFileWriter& out_;
    std::vector<char> block_;
    std::vector<char> spare_;  // the block being written
    std::size_t used_ = 0;
    std::future<void> writing_;
};

// Room an item may take besides its value's own bytes: the day, a running number or zeros, and
// the comma after it.
constexpr std::size_t kKeyBytes = 64;

// Room for the item of `value`.
std::size_t ItemRoom(const PacketValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return (text ? text->size() : kMaxPacketFloatChars) + kKeyBytes;
}

// Where a written value ends, and whether it holds a byte that needs quotes.
struct Written {
    char* end;
    bool breaks;
};

// Writes `value` at `out` as a text file holds it before quoting: texts as they are held in the
// answer, other values in their decimal form.
[[gnu::always_inline]] inline Written WriteValue(char* out, const PacketValue& value) {
    bool breaks = false;
    switch (value.index()) {
        case 0:
            return {std::to_chars(out, out + 16, *std::get_if<std::int32_t>(&value)).ptr, false};
        case 1: {
            char* const end = CopyText(out, *std::get_if<std::string>(&value), breaks);
            return {end, breaks};
        }
        case 2: {
            const char c = *std::get_if<char>(&value);
            *out = c;
            return {out + 1, kBreaksColumns[static_cast<unsigned char>(c)]};
        }
        default: {
            const PacketFloat& number = *std::get_if<PacketFloat>(&value);
            return {WritePacketFloat(out, number.value, number.precision), false};
        }
    }
}

// `value` after w − n zeros, n being its length without surrounding blanks; a value of w or more
// characters stays as it is. The value is already written at `value`; returns the end.
char* ZeroFillInPlace(char* value, char* end, std::size_t width) {
    const std::size_t length = TrimmedLength(std::string_view(value, end));
    if (length >= width) {
        return end;
    }
    const std::size_t zeros = width - length;
    std::memmove(value + zeros, value, static_cast<std::size_t>(end - value));
    std::fill_n(value, zeros, '0');
    return end + zeros;
}

enum class ColumnKind {
    Plain,
    RunningBillCode,  // value, day, running number of the file
    DayKey,           // day, value filled with zeros
};

ColumnKind KindOf(const std::string& column, char subKind) {
    if (column == "bill_code" && (subKind == '1' || subKind == '2')) {
        return ColumnKind::RunningBillCode;
    }
    if (column == "bill_code" || column == "pk_bargainsum" || column == "pk_capaccess" ||
        column == "pk_settlesum") {
        return ColumnKind::DayKey;
    }
    return ColumnKind::Plain;
}

std::string TableCode(char subKind) {
    return std::string("5") + subKind;
}

// The answer's position of each column; only looked up when there are rows to read, since an
// answer without rows need not name its columns.
std::vector<int> ColumnPositions(const TUnpackSection& rows, const StringList& columns) {
    std::vector<int> positions;
    for (const std::string& column : columns) {
        const int position = rows.FieldIndex(column);
        if (position < 0) {
            throw Error("字段["_gbk + column + "]不存在"_gbk);
        }
        positions.push_back(position);
    }
    return positions;
}

// Sets the N field `field` to `value`, or throws NcFieldValueError naming both.
void SetNumber(TField& field, const TUnpackField& value, std::string& text) {
    switch (NcNumberField(value.Value(), field.Length(), field.Decimals(), text)) {
        case NumberFit::Fits:
            field.SetAsString(text);
            return;
        case NumberFit::NotANumber:
            throw NcFieldValueError("字段["_gbk + field.Name() + "]的值["_gbk +
                                    value.GetAsString() + "]不是数字"_gbk);
        case NumberFit::TooWide:
            throw NcFieldValueError(
                "字段["_gbk + field.Name() + "]的值["_gbk + value.GetAsString() + "]超出N("_gbk +
                std::to_string(field.Length()) + "," + std::to_string(field.Decimals()) + ")");
    }
}

}  // namespace

std::string NcTextItem(const std::string& value) {
    if (!NeedsQuotes(value)) {
        return value;
    }
    std::string item;
    AppendQuoted(item, value);
    return item;
}

void WriteNcTextFile(const std::string& path, char subKind, int day, TUnpackSection& rows) {
    const StringList columns = NcColumnNames(TableCode(subKind));
    std::vector<ColumnKind> kinds;
    for (const std::string& column : columns) {
        kinds.push_back(KindOf(column, subKind));
    }
    const std::vector<int> positions =
        rows.RowCount() > 0 ? ColumnPositions(rows, columns) : std::vector<int>();
    const std::string dayText = std::to_string(day);

    SafeFileWriter file(path, SaveFailureTexts(path + "写入失败"_gbk));
    BlockWriter writer(file);
    std::string header;
    for (const std::string& column : columns) {
        header += NcTextItem(column);
        header += ',';
    }
    header += "\r\n";
    writer.Commit(std::copy(header.begin(), header.end(), writer.Reserve(header.size())));

    std::uint64_t counter = 0;
    std::string item;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::span<const PacketValue> row = rows.CurrentRow();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const PacketValue& value = row[static_cast<std::size_t>(positions[i])];
            char* const start = writer.Reserve(ItemRoom(value));
            Written written{start, false};
            switch (kinds[i]) {
                case ColumnKind::Plain:
                    written = WriteValue(start, value);
                    break;
                case ColumnKind::RunningBillCode: {
                    written = WriteValue(start, value);
                    char* const day = std::copy(dayText.begin(), dayText.end(), written.end);
                    written.end = ZeroFillInPlace(day, std::to_chars(day, day + 24, ++counter).ptr,
                                                  kBillCodeCounterWidth);
                    break;
                }
                case ColumnKind::DayKey: {
                    char* const key = std::copy(dayText.begin(), dayText.end(), start);
                    written = WriteValue(key, value);
                    written.end = ZeroFillInPlace(key, written.end, kKeyValueWidth);
                    break;
                }
            }
            char* end = written.end;
            // The item is written in place and only rewritten in the rare case it needs quotes.
            if (written.breaks) {
                item.assign(start, end);
                const std::size_t quotes =
                    static_cast<std::size_t>(std::count(item.begin(), item.end(), '"'));
                end = writer.Reserve(item.size() + quotes + 3);
                *end++ = '"';
                for (const char c : item) {
                    if (c == '"') {
                        *end++ = '"';
                    }
                    *end++ = c;
                }
                *end++ = '"';
            }
            *end++ = ',';
            writer.Commit(end);
        }
        char* const end = writer.Reserve(2);
        end[0] = '\r';
        end[1] = '\n';
        writer.Commit(end + 2);
    }
    writer.Finish();
    file.Commit();
}

std::vector<NcCutField> WriteNcDbfFile(const std::string& path, char subKind,
                                       TUnpackSection& rows) {
    // "已存在" only when something stood there: a name the system refuses, or a rename that fails
    // over nothing, is a failure to create the file.
    std::error_code error;
    const auto existing = std::filesystem::symlink_status(path, error).type();
    const bool existed = existing != std::filesystem::file_type::not_found &&
                         existing != std::filesystem::file_type::none;
    const std::string createFailure = path + "创建失败"_gbk;
    const SaveFailureTexts failure(
        createFailure, existed ? "预创建的DBF文件已存在，并在删除时失败，请检查。文件名:"_gbk + path
                               : createFailure);
    std::vector<NcCutField> cuts;
    SaveNewDbf(path, NcTableDefinitions(TableCode(subKind)), failure, [&](TQxDBFx& table) {
        if (rows.RowCount() == 0) {
            return;
        }
        StringList columns;
        std::vector<int> cutCounts(static_cast<std::size_t>(table.FieldCount()));
        for (int i = 0; i < table.FieldCount(); ++i) {
            columns.push_back(NcColumnName(table.Fields(i).Name()));
        }
        const std::vector<int> positions = ColumnPositions(rows, columns);
        std::string converted;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            table.Append();
            for (int i = 0; i < table.FieldCount(); ++i) {
                const auto index = static_cast<std::size_t>(i);
                TField& field = table.Fields(i);
                const TUnpackField value = rows.FieldAt(positions[index]);
                if (field.Type() == 'N' || field.Type() == 'F') {
                    SetNumber(field, value, converted);
                    continue;
                }
                const std::string* text = std::get_if<std::string>(&value.Value());
                if (!text) {
                    converted = value.GetAsString();
                    text = &converted;
                }
                if (text->size() > static_cast<std::size_t>(field.Length())) {
                    ++cutCounts[index];
                }
                field.SetAsString(*text);
            }
            table.Post();
        }
        for (std::size_t i = 0; i < cutCounts.size(); ++i) {
            if (cutCounts[i] > 0) {
                cuts.push_back({table.Fields(static_cast<int>(i)).Name(), cutCounts[i]});
            }
        }
    });
    return cuts;
}

}  // namespace vesk
