#include "common/user_settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vesk {
namespace {

std::filesystem::path StoreFolder(std::string_view key) {
    std::filesystem::path folder(UserConfigDir());
    std::string part;
    for (const char c : key) {
        if (c == '\\' || c == '/') {
            // Empty parts (a doubled separator) and dot parts never leave the folder.
            if (!part.empty() && part != "." && part != "..") {
                folder /= part;
            }
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty() && part != "." && part != "..") {
        folder /= part;
    }
    return folder;
}

}  // namespace

std::string UserConfigDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path dir;
    if (config && *config) {
        dir = config;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    std::string text = dir.string();
    if (text.empty() || text.back() != '/') {
        text.push_back('/');
    }
    return text;
}

UserSettings::UserSettings(std::string_view key)
    : file_((StoreFolder(key) / "settings.ini").string()) {}

void UserSettings::MakeFolder() {
    std::error_code ignored;  // a folder that cannot be made loses the write, as the store does
    std::filesystem::create_directories(std::filesystem::path(file_.FileName()).parent_path(),
                                        ignored);
}

void UserSettings::WriteString(std::string_view section, std::string_view name,
                               std::string_view value) {
    MakeFolder();
    file_.WriteString(section, name, value);
}

void UserSettings::WriteStrings(std::string_view section,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    MakeFolder();
    file_.WriteStrings(section, values);
}

void UserSettings::WriteInteger(std::string_view section, std::string_view name, int value) {
    WriteString(section, name, std::to_string(value));
}

}  // namespace vesk
