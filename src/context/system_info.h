#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// A one-character short string as the host keeps it: a length byte (0 or 1) and the character.
struct TShortChar {
    std::uint8_t length = 0;
    char value = 0;

    std::string Text() const { return length == 0 ? std::string() : std::string(1, value); }
    // Keeps the first character of `text`; empty stays empty.
    void Set(std::string_view text) {
        length = text.empty() ? 0 : 1;
        value = text.empty() ? '\0' : text.front();
    }
};

// A text slot of a record shared with the host: one pointer to a zero-terminated text that the
// record owns (null while empty).
class THostText {
  public:
    THostText() = default;
    THostText(const THostText& other) { Set(other.Text()); }
    THostText& operator=(const THostText& other) {
        if (this != &other) {
            Set(other.Text());
        }
        return *this;
    }
    ~THostText() { delete[] text_; }

    std::string Text() const { return text_ == nullptr ? std::string() : std::string(text_); }
    void Set(std::string_view text);

  private:
    char* text_ = nullptr;
};

// The back office's system information (its systeminfo row and backup flags). The host creates
// the object and hands it over in the context record; the module fills it. Its layout is shared
// with the host: on a 32-bit build every field sits at its documented offset (checked below and by
// tests/context/host_context_layout_m32.cc); a 64-bit build keeps the order with 8-byte pointer
// slots (docs/architecture.md lists both).
#pragma pack(push, 1)
class TSystemInfo {
  public:
    const void* hostType = nullptr;  // 0: the host's type pointer; the module never touches it
    bool loaded = false;             // 4: false until the first successful read
    char unused5[sizeof(void*) - 1] = {};
    THostText companyName;          // 8
    THostText companyCaption;       // 12
    std::int32_t lastInitDate = 0;  // 16: YYYYMMDD
    std::int32_t initDate = 0;      // 20: YYYYMMDD
    THostText productId;            // 24
    TShortChar liquidateMatch;      // 28
    TShortChar squareMatch;         // 30
    TShortChar liquidateFlag;       // 32
    TShortChar backupFlag1;         // 34: backup type "1"
    TShortChar backupFlag3;         // 36: backup type "3"
    TShortChar backupFlag4;         // 38: backup type "4"
    TShortChar backupFlag2;         // 40: backup type "2"
};
#pragma pack(pop)

static_assert(sizeof(bool) == 1 && sizeof(TShortChar) == 2 && sizeof(THostText) == sizeof(void*));
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(TSystemInfo, loaded) == 4);
static_assert(offsetof(TSystemInfo, companyName) == 8);
static_assert(offsetof(TSystemInfo, companyCaption) == 12);
static_assert(offsetof(TSystemInfo, lastInitDate) == 16);
static_assert(offsetof(TSystemInfo, initDate) == 20);
static_assert(offsetof(TSystemInfo, productId) == 24);
static_assert(offsetof(TSystemInfo, liquidateMatch) == 28);
static_assert(offsetof(TSystemInfo, squareMatch) == 30);
static_assert(offsetof(TSystemInfo, liquidateFlag) == 32);
static_assert(offsetof(TSystemInfo, backupFlag1) == 34);
static_assert(offsetof(TSystemInfo, backupFlag3) == 36);
static_assert(offsetof(TSystemInfo, backupFlag4) == 38);
static_assert(offsetof(TSystemInfo, backupFlag2) == 40);
static_assert(sizeof(TSystemInfo) == 42);
#else
static_assert(offsetof(TSystemInfo, companyName) == 16);
static_assert(offsetof(TSystemInfo, lastInitDate) == 32);
static_assert(offsetof(TSystemInfo, productId) == 40);
static_assert(offsetof(TSystemInfo, liquidateMatch) == 48);
static_assert(sizeof(TSystemInfo) == 62);
#endif

// Reads the system information through SQL. Never raises: a failure is shown in an error box and
// leaves the fields as they were.
void LoadSystemInfo(TSystemInfo& info);
// Reads the system information and the backup flags for a caller that reports failures itself:
// throws Error and leaves the fields as they were when either read fails.
void ReadSystemInfo(TSystemInfo& info);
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
