#include "xls/csv_sheet.h"

#include <csv.h>

#include <charconv>
#include <cstdio>
#include <deque>
#include <string_view>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/strutils.h"
#include "common/text.h"
#include "xls/cell_text.h"

namespace vesk::xls {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Follows a byte stream as UTF-8 and as GBK at once; each stays valid until a byte breaks it.
class EncodingCheck {
  public:
    void Feed(const unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            FeedUtf8(bytes[i]);
            FeedGbk(bytes[i]);
        }
    }
    bool Utf8Only() const { return utf8_ && utf8Left_ == 0 && !(gbk_ && !gbkTrail_); }

  private:
    void FeedUtf8(unsigned char byte) {
        if (utf8Left_ > 0) {
            utf8_ = utf8_ && (byte & 0xC0) == 0x80;
            --utf8Left_;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            utf8Left_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            utf8Left_ = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            utf8Left_ = 3;
        } else {
            utf8_ = utf8_ && byte < 0x80;
        }
    }
    void FeedGbk(unsigned char byte) {
        if (gbkTrail_) {
            gbk_ = gbk_ && byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
            gbkTrail_ = false;
        } else if (IsGbkLeadByte(byte)) {
            gbkTrail_ = true;
        } else {
            gbk_ = gbk_ && byte < 0x80;
        }
    }

    bool utf8_ = true;
    int utf8Left_ = 0;
    bool gbk_ = true;
    bool gbkTrail_ = false;
};

bool IsPlainNumber(std::string_view text) {
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    const std::size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    const std::size_t whole = i - digitsFrom;
    if (whole == 0 || (whole > 1 && text[digitsFrom] == '0')) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionFrom = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == fractionFrom) {
            return false;
        }
    }
    return i == text.size();
}

// The number that `digits` spell, or -1 when one of them is no digit.
int DigitsValue(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The date of a field written "YYYY-MM-DD" as YYYYMMDD, 0 for any other field. Blanks around it
// are allowed as the imports allow them around a number, so " 2026-12-11" is as good a date as
// " 20261211"; not inside it, and each part has all its digits.
std::int32_t WrittenDate(std::string_view field) {
    if (field.size() < 10 || field.find('-') == std::string_view::npos) {
        return 0;  // most fields, without trimming a copy of each
    }
    const std::string text = Trim(field);
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return 0;
    }
    const std::string_view parts = text;
    const int year = DigitsValue(parts.substr(0, 4));
    const int month = DigitsValue(parts.substr(5, 2));
    const int day = DigitsValue(parts.substr(8, 2));
    return IsValidDate(year, month, day) ? year * 10000 + month * 100 + day : 0;
}

// libcsv's parser state, freed with its owner also when the owner's constructor throws.
struct Parser {
    csv_parser state{};
    bool started = false;

    Parser() = default;
    ~Parser() { Stop(); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void Start() {
        Stop();
        if (csv_init(&state, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
            throw Error(Gbk("内存不足"));
        }
        started = true;
        // A field keeps its spaces, as in a sheet.
        csv_set_space_func(&state, [](unsigned char) { return 0; });
    }
    void Stop() {
        if (started) {
            csv_free(&state);
            started = false;
        }
    }
};

class CsvSheet : public RowStreamSheet {
  public:
    explicit CsvSheet(const std::string& path) : path_(path) {
        FilePtr file = Open();
        EncodingCheck check;
        unsigned char buffer[kChunk];
        std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bom_ = count >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF;
        // Excel's "Unicode text" is UTF-16, and renamed to .csv it would read as GBK garbage:
        // rows of "?" that fail their checks one by one. Its byte-order mark is no GBK text.
        if (count >= 2 && ((buffer[0] == 0xFF && buffer[1] == 0xFE) ||
                           (buffer[0] == 0xFE && buffer[1] == 0xFF))) {
            throw Error(Gbk("不支持UTF-16编码的CSV文件"));
        }
        while (count > 0) {
            check.Feed(buffer, count);
            count = std::fread(buffer, 1, sizeof buffer, file.get());
        }
        if (std::ferror(file.get())) {
            throw Error(Gbk("无法读取文件"));
        }
        utf8_ = bom_ || check.Utf8Only();
        CheckAllRows();
    }

  protected:
    void Rewind() override {
        file_ = Open();
        if (bom_) {
            std::fseek(file_.get(), 3, SEEK_SET);
        }
        parser_.Start();
        rows_.clear();
        pending_ = {};
        fields_ = 0;
        rowCount_ = 0;
        lastEnd_ = 0;
        finished_ = false;
    }

    bool NextRow(SheetRow& row) override {
        while (rows_.empty() && !finished_) {
            Feed();
        }
        if (rows_.empty()) {
            return false;
        }
        row = std::move(rows_.front());
        rows_.pop_front();
        return true;
    }

  private:
    FilePtr Open() const {
        FilePtr file(std::fopen(FsPath(path_).c_str(), "rb"));
        if (!file) {
            throw Error(Gbk("无法读取文件"));
        }
        return file;
    }

    void Feed() {
        char buffer[kChunk];
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file_.get());
        if (std::ferror(file_.get())) {
            throw Error(Gbk("无法读取文件"));
        }
        if (count > 0) {
            if (csv_parse(&parser_.state, buffer, count, OnField, OnRowEnd, this) != count) {
                throw Error(Gbk("CSV格式错误：") + csv_strerror(csv_error(&parser_.state)));
            }
            return;
        }
        if (csv_fini(&parser_.state, OnField, OnRowEnd, this) != 0) {
            throw Error(Gbk("CSV格式错误：") + csv_strerror(csv_error(&parser_.state)));
        }
        finished_ = true;
    }

    static void OnField(void* field, std::size_t length, void* self) {
        auto& sheet = *static_cast<CsvSheet*>(self);
        ++sheet.fields_;
        if (length == 0) {
            return;
        }
        const std::string raw(static_cast<const char*>(field), length);
        TExcelCell cell;
        if (sheet.utf8_) {
            GbkText text = GbkOfUtf8(raw);
            cell.text = CsvFieldText(text.text);
            cell.outsideGbk = text.outsideGbk;
        } else {
            cell.text = CsvFieldText(raw);
        }
        cell.csvDate = WrittenDate(cell.text);
        sheet.pending_.cells.emplace_back(sheet.fields_, std::move(cell));
    }

    static void OnRowEnd(int terminator, void* self) {
        auto& sheet = *static_cast<CsvSheet*>(self);
        // The line feed of a CR LF pair ends no row of its own.
        const bool secondOfPair =
            sheet.fields_ == 0 && terminator == '\n' && sheet.lastEnd_ == '\r';
        sheet.lastEnd_ = terminator;
        if (secondOfPair) {
            return;
        }
        sheet.pending_.number = ++sheet.rowCount_;
        sheet.rows_.push_back(std::move(sheet.pending_));
        sheet.pending_ = {};
        sheet.fields_ = 0;
    }

    std::string path_;
    bool bom_ = false;
    bool utf8_ = false;
    FilePtr file_;
    Parser parser_;
    std::deque<SheetRow> rows_;  // read from the last chunk, not yet taken
    SheetRow pending_;
    int fields_ = 0;
    int rowCount_ = 0;
    int lastEnd_ = 0;
    bool finished_ = false;
};

}  // namespace

std::string CsvFieldText(const std::string& text) {
    if (!IsPlainNumber(text)) {
        return text;
    }
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return NumberText(number);
}

std::unique_ptr<SheetSource> OpenCsvSheet(const std::string& path) {
    return std::make_unique<CsvSheet>(path);
}

}  // namespace vesk::xls
