#include "export/nc_files.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "dbf/qx_dbf.h"
#include "export/nc_fields.h"
#include "middleware/packet.h"

namespace vesk {
namespace {

constexpr std::size_t kBillCodeCounterWidth = 10;
constexpr std::size_t kKeyValueWidth = 12;

// A file written under a temporary name beside its target, renamed over the target by Commit.
// The temporary file is removed when the object goes without a commit.
class ReplacingFile {
  public:
    explicit ReplacingFile(std::string target)
        : target_(std::move(target)), temporary_(target_ + ".tmp") {}
    ~ReplacingFile() {
        if (!committed_) {
            std::error_code ignored;
            std::filesystem::remove(temporary_, ignored);
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& Temporary() const { return temporary_; }

    // Throws Error(failure) when the target cannot be replaced.
    void Commit(const std::string& failure) {
        std::error_code error;
        std::filesystem::rename(temporary_, target_, error);
        if (error) {
            throw Error(failure);
        }
        committed_ = true;
    }

  private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};

// Bytes that would break a line's columns. A GBK trail byte is never one of them, so the bytes
// can be looked at one by one.
constexpr std::array<bool, 256> kBreaksColumns = [] {
    std::array<bool, 256> table{};
    table[','] = table['"'] = table['\r'] = table['\n'] = true;
    return table;
}();

bool NeedsQuotes(std::string_view value) {
    for (const char c : value) {
        if (kBreaksColumns[static_cast<unsigned char>(c)]) {
            return true;
        }
    }
    return false;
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

// Texts are appended as they are held in the answer; other values in their decimal form.
// Returns whether the appended text needs quotes.
bool AppendValue(std::string& out, const TUnpackField& field) {
    if (const auto* text = std::get_if<std::string>(&field.Value())) {
        out += *text;
        return NeedsQuotes(*text);
    }
    const std::string text = field.GetAsString();
    out += text;
    return NeedsQuotes(text);
}

// `value` after w − n zeros, n being its length without surrounding blanks; a value of w or more
// characters stays as it is.
void AppendZeroFilled(std::string& out, std::string_view value, std::size_t width) {
    const std::size_t length = Trim(value).size();
    if (length < width) {
        out.append(width - length, '0');
    }
    out += value;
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    const std::string failure = path + "写入失败"_gbk;

    ReplacingFile file(path);
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.Temporary().c_str(), "wb"));
    if (!out) {
        throw Error(failure);
    }
    std::string line;
    const auto writeLine = [&] {
        line += "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), out.get()) != line.size()) {
            throw Error(failure);
        }
        line.clear();
    };
    for (const std::string& column : columns) {
        line += NcTextItem(column);
        line += ',';
    }
    writeLine();

    std::uint64_t counter = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TUnpackField field = rows.FieldAt(positions[i]);
            const std::size_t start = line.size();
            bool quote = false;
            switch (kinds[i]) {
                case ColumnKind::Plain:
                    quote = AppendValue(line, field);
                    break;
                case ColumnKind::RunningBillCode:
                    quote = AppendValue(line, field);
                    line += dayText;
                    AppendZeroFilled(line, std::to_string(++counter), kBillCodeCounterWidth);
                    break;
                case ColumnKind::DayKey: {
                    std::string value;
                    quote = AppendValue(value, field);
                    line += dayText;
                    AppendZeroFilled(line, value, kKeyValueWidth);
                    break;
                }
            }
            // The item is written in place and only rewritten in the rare case it needs quotes.
            if (quote) {
                const std::string item = line.substr(start);
                line.resize(start);
                AppendQuoted(line, item);
            }
            line += ',';
        }
        writeLine();
    }
    if (std::fclose(out.release()) != 0) {
        throw Error(failure);
    }
    file.Commit(failure);
}

void WriteNcDbfFile(const std::string& path, char subKind, TUnpackSection& rows) {
    ReplacingFile file(path);
    if (!CreateDBF(file.Temporary(), NcTableDefinitions(TableCode(subKind)))) {
        throw Error(file.Temporary() + "创建失败"_gbk);
    }
    {
        TQxDBFx table;
        table.SetFileName(file.Temporary());
        table.Open();
        table.Zap();
        if (rows.RowCount() > 0) {
            StringList columns;
            for (int i = 0; i < table.FieldCount(); ++i) {
                columns.push_back(NcColumnName(table.Fields(i).Name()));
            }
            const std::vector<int> positions = ColumnPositions(rows, columns);
            std::string converted;
            for (rows.First(); !rows.Eof(); rows.Next()) {
                table.Append();
                for (int i = 0; i < table.FieldCount(); ++i) {
                    const TUnpackField field = rows.FieldAt(positions[static_cast<std::size_t>(i)]);
                    if (const auto* text = std::get_if<std::string>(&field.Value())) {
                        table.Fields(i).SetAsString(*text);
                    } else {
                        converted = field.GetAsString();
                        table.Fields(i).SetAsString(converted);
                    }
                }
                table.Post();
            }
        }
        table.Close();
    }
    file.Commit("预创建的DBF文件已存在，并在删除时失败，请检查。文件名:"_gbk + path);
}

}  // namespace vesk
