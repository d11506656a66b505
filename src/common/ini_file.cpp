#include "common/ini_file.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "common/error.h"
#include "common/fs_path.h"
#include "common/safe_save.h"
#include "common/strutils.h"
#include "common/text.h"

namespace vesk {
namespace {

// One line of the file as it stands, its end kept apart so that a rewrite gives every line back
// byte for byte, with the end it had.
struct Line {
    std::string text;
    std::string end;  // "\r\n", "\n", or empty for a last line without one
};

// The file as lines, read afresh for every call: the profile functions look at the disk each
// time, and other programs edit these files.
struct Document {
    std::vector<Line> lines;
    std::string newline = "\r\n";  // for lines added here: the file's own, CRLF for a new file
    // A UTF-8 byte-order mark an editor put first: not part of the first line (it would hide a
    // section header there), and written back as it was.
    std::string byteOrderMark;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Document Load(const std::string& path) {
    Document document;
    std::error_code error;
    const std::filesystem::path native(FsPath(path));
    if (!std::filesystem::is_regular_file(native, error)) {
        return document;  // a missing file, or a folder in its place, reads as empty
    }
    std::ifstream in(native, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bool newlineKnown = false;
    std::size_t begin = 0;
    if (bytes.starts_with(kByteOrderMark)) {
        document.byteOrderMark = kByteOrderMark;
        begin = kByteOrderMark.size();
    }
    while (begin < bytes.size()) {
        const std::size_t lf = bytes.find('\n', begin);
        Line line;
        if (lf == std::string::npos) {
            line.text = bytes.substr(begin);
            begin = bytes.size();
        } else {
            const bool crlf = lf > begin && bytes[lf - 1] == '\r';
            line.text = bytes.substr(begin, lf - begin - (crlf ? 1 : 0));
            line.end = crlf ? "\r\n" : "\n";
            begin = lf + 1;
            if (!newlineKnown) {
                document.newline = line.end;
                newlineKnown = true;
            }
        }
        document.lines.push_back(std::move(line));
    }
    return document;
}

// The file rewritten whole through the safe save, so that a failure never leaves half a file
// behind and another program's save of the same file never mixes with this one. Throws Error
// "写入配置文件失败：" + file + the reason.
void Save(const Document& document, const std::string& path) {
    std::string bytes = document.byteOrderMark;
    for (const auto& line : document.lines) {
        bytes += line.text;
        bytes += line.end;
    }
    SaveWholeFile(path, bytes, SaveFailureTexts("写入配置文件失败："_gbk + path));
}

// A write the system refuses is lost, as the profile functions lose it.
void SaveOrLose(const Document& document, const std::string& path) {
    try {
        Save(document, path);
    } catch (const Error&) {
    }
}

// The name of a section header line "[name]", or nullopt for any other line.
std::optional<std::string> SectionName(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = trimmed.find(']');
    return Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

struct Entry {
    std::string key;
    std::string value;
};

// A "key=value" line; comments (";") and lines without "=" hold no key.
std::optional<Entry> EntryOf(const std::string& text) {
    const std::string trimmed = Trim(text);
    const std::size_t equals = trimmed.find('=');
    if (trimmed.empty() || trimmed.front() == ';' || equals == std::string::npos) {
        return std::nullopt;
    }
    Entry entry{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
    if (entry.key.empty()) {
        return std::nullopt;
    }
    return entry;
}

// A value in matching quotes is read without them, as the profile functions read it.
std::string Unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The lines [header, end) of the first section of that name: its header and its body.
struct SectionRange {
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SectionRange> FindSection(const Document& document, std::string_view section) {
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const auto name = SectionName(document.lines[i].text);
        if (name && SameTextAscii(*name, section)) {
            std::size_t end = i + 1;
            while (end < document.lines.size() && !SectionName(document.lines[end].text)) {
                ++end;
            }
            return SectionRange{i, end};
        }
    }
    return std::nullopt;
}

// The first line of the section that holds the key: with two equal keys, the first one counts.
std::optional<std::size_t> FindKey(const Document& document, const SectionRange& range,
                                   std::string_view key) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto entry = EntryOf(document.lines[i].text);
        if (entry && SameTextAscii(entry->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

// Inserts a line before `at`; the line before it gains an end when it was the last without one.
void InsertLine(Document& document, std::size_t at, std::string text) {
    if (at > 0 && document.lines[at - 1].end.empty()) {
        document.lines[at - 1].end = document.newline;
    }
    document.lines.insert(document.lines.begin() + static_cast<std::ptrdiff_t>(at),
                          Line{std::move(text), document.newline});
}

void SetValue(Document& document, std::string_view section, std::string_view key,
              std::string_view value) {
    const std::string text = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(document, section);
    if (!range) {
        InsertLine(document, document.lines.size(), "[" + std::string(section) + "]");
        InsertLine(document, document.lines.size(), text);
        return;
    }
    if (const auto at = FindKey(document, *range, key)) {
        // The key keeps the spelling the file gave it.
        document.lines[*at].text =
            EntryOf(document.lines[*at].text)->key + "=" + std::string(value);
        return;
    }
    // After the section's last line that is not blank, so blank lines before the next section
    // stay where they are.
    std::size_t at = range->end;
    while (at > range->header + 1 && Trim(document.lines[at - 1].text).empty()) {
        --at;
    }
    InsertLine(document, at, text);
}

// Drops the first section of that name with all its lines; false when there is none.
bool EraseSectionLines(Document& document, std::string_view section) {
    const auto range = FindSection(document, section);
    if (!range) {
        return false;
    }
    document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                         document.lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const Document document = Load(path_);
    if (const auto range = FindSection(document, section)) {
        if (const auto at = FindKey(document, *range, key)) {
            return Unquoted(EntryOf(document.lines[*at].text)->value);
        }
    }
    return std::string(fallback);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
    const std::string text = ReadString(section, key, "");
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    return (text.empty() || ec != std::errc() || end != last) ? fallback : value;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    WriteStrings(section, {{std::string(key), std::string(value)}});
}

void IniFile::WriteStrings(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
    Document document = Load(path_);
    for (const auto& [key, value] : values) {
        SetValue(document, section, key, value);
    }
    SaveOrLose(document, path_);
}

void IniFile::WriteChecked(const std::vector<SectionValues>& sections) {
    Document document = Load(path_);
    for (const auto& section : sections) {
        // Every section of that name goes: a later one of the same name would otherwise come
        // to light as the first once the first is gone.
        while (section.replace && EraseSectionLines(document, section.section)) {
        }
        for (const auto& [key, value] : section.values) {
            SetValue(document, section.section, key, value);
        }
    }
    Save(document, path_);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(Load(path_), section).has_value();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    const Document document = Load(path_);
    std::vector<std::string> keys;
    if (const auto range = FindSection(document, section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            const auto entry = EntryOf(document.lines[i].text);
            if (entry && FindKey(document, *range, entry->key) == i) {
                keys.push_back(entry->key);
            }
        }
    }
    return keys;
}

std::vector<IniFile::SectionValues> IniFile::ReadAll() const {
    const Document document = Load(path_);
    std::vector<SectionValues> sections;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const auto name = SectionName(document.lines[i].text);
        if (!name) {
            continue;
        }
        const auto range = FindSection(document, *name);
        if (range->header != i) {
            continue;  // a later section of a name already read is hidden
        }
        SectionValues values{*name, {}, false};
        std::set<std::string> seen;  // of two equal keys the first counts
        for (std::size_t line = range->header + 1; line < range->end; ++line) {
            const auto entry = EntryOf(document.lines[line].text);
            if (entry && seen.insert(AsciiLower(entry->key)).second) {
                values.values.emplace_back(entry->key, Unquoted(entry->value));
            }
        }
        sections.push_back(std::move(values));
    }
    return sections;
}

std::vector<std::string> IniFile::ReadSections() const {
    const Document document = Load(path_);
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < document.lines.size(); ++i) {
        const auto name = SectionName(document.lines[i].text);
        if (name && FindSection(document, *name)->header == i) {
            sections.push_back(*name);
        }
    }
    return sections;
}

void IniFile::EraseSection(std::string_view section) {
    Document document = Load(path_);
    if (EraseSectionLines(document, section)) {
        SaveOrLose(document, path_);
    }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Document document = Load(path_);
    if (const auto range = FindSection(document, section)) {
        if (const auto at = FindKey(document, *range, key)) {
            document.lines.erase(document.lines.begin() + static_cast<std::ptrdiff_t>(*at));
            SaveOrLose(document, path_);
        }
    }
}

}  // namespace vesk
