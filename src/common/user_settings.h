#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The current user's own settings, kept where the platform keeps them for a user: the registry on
// Windows (HKEY_CURRENT_USER, each section a subkey of the store's key, every value a string), an
// INI file in the user's configuration folder elsewhere. A key such as "Norvane\Talvera2.0\" +
// name + "\" names a store; each store holds sections of named values. Outside Windows a key is a
// folder below the configuration folder ($XDG_CONFIG_HOME, else ~/.config), its backslashes read
// as folder separators, and the store is the file "settings.ini" in that folder. Values are GBK
// bytes. A missing store reads as empty; a write the system refuses is lost, as with the profile
// functions.
namespace vesk {

// The user's configuration folder with a trailing separator.
std::string UserConfigDir();

class UserSettings {
  public:
    explicit UserSettings(std::string_view key);

    // Where the store lives: the INI file, or the registry key.
    const std::string& FileName() const { return location_; }
    bool SectionExists(std::string_view section) const;
    std::string ReadString(std::string_view section, std::string_view name,
                           std::string_view fallback) const;
    // A value that is not a decimal integer gives `fallback`.
    int ReadInteger(std::string_view section, std::string_view name, int fallback) const;
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view name, int value);
    // Several values of one section at once, in the order given.
    void WriteStrings(std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& values);
    void EraseSection(std::string_view section);

  private:
    std::string location_;
};

}  // namespace vesk
