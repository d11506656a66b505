/*
 * Reads and writes a user's named settings in one of two stores chosen at build time: subkeys
 * under HKEY_CURRENT_USER on Windows, an INI file below UserConfigDir elsewhere. The constructor
 * turns the key into location_ once, and every other method works from location_ alone, holding no
 * open handle or file between calls. WriteString and WriteInteger both end in WriteStrings, so
 * each platform has one write path. ReadInteger parses whatever ReadString returns.
 */
#include "common/user_settings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/fs_path.h"
#include "common/ini_file.h"
#include "common/strutils.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vesk {
namespace {

std::vector<std::string> KeyParts(std::string_view key) {
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        // Empty parts (a doubled separator) and dot parts never leave the store's place.
        if (!part.empty() && part != "." && part != "..") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (const char c : key) {
        if (c == '\\' || c == '/') {
            flush();
        } else {
            part.push_back(c);
        }
    }
    flush();
    return parts;
}

#ifdef _WIN32

// A section is a subkey one level below the store's key.
std::string SubKey(const std::string& key, std::string_view section) {
    return key + "\\" + std::string(section);
}

#else

// Each call builds its own IniFile on the path, so nothing read is kept between calls.
IniFile Store(const std::string& path) {
    return IniFile(path);
}

// Creates the folders above the INI file, so the first write into a store that never existed has
// somewhere to land.
void MakeFolderOf(const std::string& path) {
    std::error_code ignored;  // a folder that cannot be made loses the write, as the store does
    std::filesystem::create_directories(std::filesystem::path(FsPath(path)).parent_path(), ignored);
}

#endif

}  // namespace

// Uses $XDG_CONFIG_HOME when set and not empty, else $HOME/.config, else ./.config; HOME=/home/u
// with no XDG variable gives "/home/u/.config/".
std::string UserConfigDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path dir;
    if (config && *config) {
        dir = config;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    std::string text = GbkPath(dir.string());
    // Appends '/' unless the text already ends in a separator, so callers can append names
    // directly.
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) {
        text.push_back('/');
    }
    return text;
}

// On Windows the parts join with backslashes; elsewhere they become folders, so the key "a\b\"
// gives "a\b" or <config>/a/b/settings.ini.
UserSettings::UserSettings(std::string_view key) {
    const auto parts = KeyParts(key);
#ifdef _WIN32
    for (const auto& part : parts) {
        location_ += (location_.empty() ? "" : "\\") + part;
    }
#else
    std::filesystem::path folder(UserConfigDir());
    for (const auto& part : parts) {
        folder /= part;
    }
    location_ = (folder / "settings.ini").string();
#endif
}

int UserSettings::ReadInteger(std::string_view section, std::string_view name, int fallback) const {
    // Whitespace is trimmed first because from_chars accepts none; "4x", "+4" and a value past the
    // int range all give the fallback, while " 42 " gives 42.
    const std::string text = Trim(ReadString(section, name, ""));
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return text.empty() || ec != std::errc() || end != text.data() + text.size() ? fallback : value;
}

void UserSettings::WriteString(std::string_view section, std::string_view name,
                               std::string_view value) {
    WriteStrings(section, {{std::string(name), std::string(value)}});
}

void UserSettings::WriteInteger(std::string_view section, std::string_view name, int value) {
    WriteString(section, name, std::to_string(value));
}

#ifdef _WIN32

bool UserSettings::SectionExists(std::string_view section) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SubKey(location_, section).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::string UserSettings::ReadString(std::string_view section, std::string_view name,
                                     std::string_view fallback) const {
    const std::string subKey = SubKey(location_, section);
    const std::string valueName(name);
    // The first call only asks for the size, which counts the terminating zero; the second fills a
    // buffer of that size.
    DWORD size = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, subKey.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                     nullptr, &size) != ERROR_SUCCESS) {
        return std::string(fallback);
    }
    std::string value(size, '\0');
    if (RegGetValueA(HKEY_CURRENT_USER, subKey.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &size) != ERROR_SUCCESS) {
        return std::string(fallback);
    }
    // Cuts at the first zero byte, dropping the terminator counted in the size.
    value.resize(value.find('\0') == std::string::npos ? size : value.find('\0'));
    return value;
}

void UserSettings::WriteStrings(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    HKEY key = nullptr;
    // A key that cannot be created or opened drops every value of the call.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SubKey(location_, section).c_str(), 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (const auto& [name, value] : values) {
        // The length counts the terminating zero that REG_SZ data carries; a refused value is
        // skipped and the remaining ones are still written.
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    RegCloseKey(key);
}

void UserSettings::EraseSection(std::string_view section) {
    // Deletes the section's subkey with its values and subkeys; a missing section or a failure is
    // not reported.
    RegDeleteTreeA(HKEY_CURRENT_USER, SubKey(location_, section).c_str());
}

#else

bool UserSettings::SectionExists(std::string_view section) const {
    return Store(location_).SectionExists(section);
}

std::string UserSettings::ReadString(std::string_view section, std::string_view name,
                                     std::string_view fallback) const {
    return Store(location_).ReadString(section, name, fallback);
}

void UserSettings::WriteStrings(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    MakeFolderOf(location_);
    Store(location_).WriteStrings(section, values);
}

void UserSettings::EraseSection(std::string_view section) {
    Store(location_).EraseSection(section);
}

#endif

}  // namespace vesk
