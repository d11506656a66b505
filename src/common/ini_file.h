#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// An INI profile file with the semantics of the platform's profile functions, which the module's
// stored files rely on:
// - section and key names compare without regard to letter case;
// - every read looks at the file as it is on disk now, every write goes to disk at once, so two
//   objects on the same file (or another program) see each other's changes;
// - values are bytes (GBK passes through untouched), trimmed of surrounding blanks when read,
//   and a value in matching double (or single) quotes is read without them;
// - of two equal keys in a section the first one counts, for reading and for writing, and of
//   two sections with one name the first;
// - a write changes only the line of its key (or adds one after the section's last line, or a
//   new section at the end): every other line, comments and blank lines included, stays as it
//   was, and no blank line is added; lines added end as the file's first line ends, CRLF in a
//   new file;
// - a missing file or key reads as the caller's default; a write the system refuses (a read-only
//   file among them) is lost silently, as the profile functions lose it;
// - every write rewrites the whole file through SafeFileWriter (common/safe_save.h), so a reader
//   or another program saving the same file sees the old file or the new one, never a mixture.
// Not thread-safe; the module uses it from its one user-interface thread.
class IniFile {
  public:
    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // A value that is not a decimal integer gives `fallback`.
    int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
    // ReadInteger(key, fallback ? 1 : 0) != 0, so "2" reads as true.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Several keys of one section in one rewrite of the file, in the order given.
    void WriteStrings(std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& values);
    // The keys of several sections in one rewrite of the file, for a dialog that must say whether
    // its settings were stored: unlike the writes above, a write the system refuses raises Error
    // "写入配置文件失败：" + file + the reason, and the file keeps its previous content.
    struct SectionValues {
        std::string section;
        std::vector<std::pair<std::string, std::string>> values;
        // The section's lines on disk are dropped first, those of every section of that name
        // (a section without values is erased), so that replacing a section is part of the same
        // all-or-nothing rewrite.
        bool replace = false;
    };
    void WriteChecked(const std::vector<SectionValues>& sections);

    bool SectionExists(std::string_view section) const;
    // Key names of a section in file order; empty when the section is missing.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Every section with its keys and values as the reads above see them, from one look at the
    // disk: for a reader that must not load the file once per value.
    std::vector<SectionValues> ReadAll() const;
    // Section names in file order.
    std::vector<std::string> ReadSections() const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

  private:
    std::string path_;
};

}  // namespace vesk
