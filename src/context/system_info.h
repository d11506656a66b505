#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// The back office's system information (its systeminfo row and backup flags). The host creates
// the object and hands it over in the context record; the module fills it. Fields keep the
// order the host shares with the module.
class TSystemInfo {
  public:
    bool loaded = false;  // false until the first successful read
    std::string companyName;
    std::string companyCaption;
    std::int32_t lastInitDate = 0;  // YYYYMMDD
    std::int32_t initDate = 0;      // YYYYMMDD
    std::string productId;
    std::string liquidateMatch;  // one character or empty
    std::string squareMatch;
    std::string liquidateFlag;
    std::string backupFlag1;  // backup type "1"
    std::string backupFlag3;  // backup type "3"
    std::string backupFlag4;  // backup type "4"
    std::string backupFlag2;  // backup type "2"
};

// Reads the system information through SQL. Never raises: a failure is shown in an error box and
// leaves the fields as they were.
void LoadSystemInfo(TSystemInfo& info);
// Reloads, then compares the back office's date with the initialisation date.
bool IsSystemInitialised(TSystemInfo& info);
// Load only when nothing was loaded yet.
std::int32_t GetInitDate(TSystemInfo& info);
std::int32_t GetLastInitDate(TSystemInfo& info);
// GetInitDate of the host's object.
std::int32_t GetInitDate();

// The back office's date as the platform package gives it: today's date of the clock seam.
std::int32_t GetDate();

}  // namespace vesk
