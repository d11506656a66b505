#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ini_file.h"

// The current user's own settings, kept where the platform keeps them for a user: the registry on
// Windows, an INI file in the user's configuration folder elsewhere. A key such as
// "Norvane\Talvera2.0\" + name + "\" names a store; each store holds sections of named values.
// Here a key is a folder below the configuration folder ($XDG_CONFIG_HOME, else ~/.config), its
// backslashes read as folder separators, and the store is the file "settings.ini" in that folder.
// Values are GBK bytes. A missing store reads as empty.
namespace vesk {

// The user's configuration folder with a trailing separator.
std::string UserConfigDir();

class UserSettings {
  public:
    explicit UserSettings(std::string_view key);

    const std::string& FileName() const { return file_.FileName(); }
    bool SectionExists(std::string_view section) const { return file_.SectionExists(section); }
    std::string ReadString(std::string_view section, std::string_view name,
                           std::string_view fallback) const {
        return file_.ReadString(section, name, fallback);
    }
    int ReadInteger(std::string_view section, std::string_view name, int fallback) const {
        return file_.ReadInteger(section, name, fallback);
    }
    // Creates the store's folder when needed.
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view name, int value);
    // Several values of one section in one rewrite of the store, in the order given.
    void WriteStrings(std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& values);
    void EraseSection(std::string_view section) { file_.EraseSection(section); }

  private:
    void MakeFolder();
    IniFile file_;
};

}  // namespace vesk
