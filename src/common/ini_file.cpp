#include "common/ini_file.h"

// Bytes in, bytes out: INI files hold GBK, which SimpleIni must not reinterpret.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // this translation unit instantiates the templates
#include <SimpleIni.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <system_error>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"

namespace vesk {
namespace {

// Bytes in, bytes out: no UTF-8 interpretation, one value per key, no multi-line values.
std::unique_ptr<CSimpleIniA> Load(const std::string& path) {
    auto ini = std::make_unique<CSimpleIniA>(/*isUtf8=*/false, /*multiKey=*/false,
                                             /*multiLine=*/false);
    ini->SetSpaces(false);
    ini->LoadFile(path.c_str());  // a missing or unreadable file reads as empty
    return ini;
}

// Writes to a temporary name first, so that a failure never leaves half a file behind. Returns
// the reason of a failure, empty on success.
std::string Save(const CSimpleIniA& ini, const std::string& path) {
    std::string text;
    if (ini.Save(text) < 0) {
        return "cannot format the file";
    }
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            return std::generic_category().message(errno);  // nothing of ours to remove
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            const std::string reason = std::generic_category().message(errno);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return reason;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return error.message();
    }
    return {};
}

template <typename Entries>
std::vector<std::string> InFileOrder(Entries entries) {
    entries.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.emplace_back(entry.pItem);
    }
    return names;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto ini = Load(path_);
    const char* value = ini->GetValue(std::string(section).c_str(), std::string(key).c_str());
    return value ? Trim(value) : std::string(fallback);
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
    auto ini = Load(path_);
    const std::string sectionName(section);
    for (const auto& [key, value] : values) {
        ini->SetValue(sectionName.c_str(), key.c_str(), value.c_str());
    }
    Save(*ini, path_);
}

void IniFile::WriteChecked(const std::vector<SectionValues>& sections) {
    auto ini = Load(path_);
    for (const auto& [section, values] : sections) {
        for (const auto& [key, value] : values) {
            ini->SetValue(section.c_str(), key.c_str(), value.c_str());
        }
    }
    const std::string reason = Save(*ini, path_);
    if (!reason.empty()) {
        throw Error("写入配置文件失败："_gbk + path_ + " (" + reason + ")");
    }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
    return Load(path_)->GetSection(std::string(section).c_str()) != nullptr;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    auto ini = Load(path_);
    CSimpleIniA::TNamesDepend keys;
    ini->GetAllKeys(std::string(section).c_str(), keys);
    return InFileOrder(keys);
}

std::vector<std::string> IniFile::ReadSections() const {
    auto ini = Load(path_);
    CSimpleIniA::TNamesDepend sections;
    ini->GetAllSections(sections);
    return InFileOrder(sections);
}

void IniFile::EraseSection(std::string_view section) {
    auto ini = Load(path_);
    if (ini->Delete(std::string(section).c_str(), nullptr)) {
        Save(*ini, path_);
    }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    auto ini = Load(path_);
    if (ini->Delete(std::string(section).c_str(), std::string(key).c_str())) {
        Save(*ini, path_);
    }
}

}  // namespace vesk
