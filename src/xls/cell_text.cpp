/*
 * Turns cell values into the text the imports read: UTF-8 into GBK, numbers into plain digits or
 * their shortest exact form, and Excel serial numbers into date and time text. Date text goes from
 * a serial to seconds, then to a day count from 1970-01-01, then through CivilFromDays to year,
 * month and day. The two DateKind functions decide from a built-in format number or a format code
 * whether SerialDateText should be used, and which of its three layouts.
 */
#include "xls/cell_text.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vesk::xls {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Shifts the count so years start on March 1; the leap day then falls last, and each era is a
    // 400-year cycle of 146097 days.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// Serial 1 is 1900-01-01: -25568 + 1 = -25567, the 70 years of 365 days plus 17 leap days before
// 1970.
constexpr std::int64_t kDays1899_12_31 = -25568;  // 1899-12-31 from 1970-01-01
constexpr std::int64_t kDays1904_01_01 = -24107;

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

iconv_t Utf8ToGbk() {
    // One descriptor per thread, closed when the thread ends, because an iconv descriptor keeps
    // conversion state between calls.
    thread_local const std::unique_ptr<void, IconvCloser> handle = [] {
        iconv_t cd = iconv_open("GBK", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv cannot convert from UTF-8 to GBK");
        }
        return std::unique_ptr<void, IconvCloser>(cd);
    }();
    return static_cast<iconv_t>(handle.get());
}

// The length of the UTF-8 character that starts with `lead`, 1 for a byte that starts none.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
}

}  // namespace

GbkText GbkOfUtf8(std::string_view utf8) {
    GbkText out;
    out.text.reserve(utf8.size());
    const iconv_t cd = Utf8ToGbk();
    // Clears any state an earlier call left in the shared per-thread descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(utf8.data());
    std::size_t left = utf8.size();
    char buffer[256];
    while (left > 0) {
        char* to = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = iconv(cd, &from, &left, &to, &room);
        out.text.append(buffer, static_cast<std::size_t>(to - buffer));
        // E2BIG only means the buffer filled up; its bytes are already appended, so the loop goes
        // on from where iconv stopped.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // A character GBK lacks, or bytes that are no UTF-8: one "?" for the whole character.
        const std::size_t length = Utf8Length(static_cast<unsigned char>(*from));
        // The lead byte plus its continuation bytes, and never past the input: F0 9F 98 80 becomes
        // one "?", while a stray 0x80 is one "?" by itself.
        std::size_t skip = 1;
        while (skip < length && skip < left &&
               (static_cast<unsigned char>(from[skip]) & 0xC0) == 0x80) {
            ++skip;
        }
        out.text.push_back('?');
        out.outsideGbk = true;
        from += skip;
        left -= skip;
        // Resets the shift state before going on after the skipped bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string NumberText(double value) {
    char buffer[64];
    // Below 1e15 every whole value is printed exactly by "%.0f". From 1e15 up, to_chars gives the
    // shortest form, such as "1e+15".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        // -0.0 prints as "-0" and is read as "0".
        return buffer[0] == '-' && buffer[1] == '0' && buffer[2] == '\0' ? "0" : buffer;
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string SerialDateText(double serial, bool date1904, DateKind kind) {
    // Rounded to the second, as Excel shows it.
    const auto seconds = static_cast<std::int64_t>(std::llround(serial * 86400.0));
    // Division truncates toward zero. For serial -0.25 the seconds are -21600, giving day 0 and
    // -21600, and the fix below makes that day -1 at 18:00:00.
    std::int64_t day = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --day;
    }
    std::int64_t days;
    if (date1904) {
        // In the 1904 system serial 0 is 1904-01-01, so there is no phantom day to drop.
        days = kDays1904_01_01 + day;
    } else {
        // Serial 60 is Excel's 1900-02-29, a day that never was; later serials count one more.
        days = kDays1899_12_31 + day - (day >= 60 ? 1 : 0);
    }
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    CivilFromDays(days, year, month, dayOfMonth);
    char buffer[48];
    const int h = static_cast<int>(secondOfDay / 3600);
    const int m = static_cast<int>(secondOfDay / 60 % 60);
    const int s = static_cast<int>(secondOfDay % 60);
    switch (kind) {
        case DateKind::Time:
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
            break;
        case DateKind::DateTime:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month,
                          dayOfMonth, h, m, s);
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, dayOfMonth);
            break;
    }
    return buffer;
}

DateKind DateKindOfBuiltinFormat(int formatIndex) {
    // Returns None for any number not listed. For example 14 gives Date, 22 gives DateTime and 20
    // gives Time.
    if ((formatIndex >= 14 && formatIndex <= 17) || (formatIndex >= 27 && formatIndex <= 31) ||
        (formatIndex >= 34 && formatIndex <= 36) || (formatIndex >= 50 && formatIndex <= 58)) {
        return DateKind::Date;
    }
    if (formatIndex == 22) {
        return DateKind::DateTime;
    }
    if ((formatIndex >= 18 && formatIndex <= 21) || formatIndex == 32 || formatIndex == 33 ||
        (formatIndex >= 45 && formatIndex <= 47)) {
        return DateKind::Time;
    }
    return DateKind::None;
}

DateKind DateKindOfFormatCode(const std::string& code) {
    bool date = false;
    bool time = false;
    bool monthOrMinute = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {  // literal text
            const auto end = code.find('"', i + 1);
            // A quote with no closing quote makes the rest of the code literal.
            i = end == std::string::npos ? code.size() : end;
        } else if (c == '\\' || c == '_' || c == '*') {  // the next character is literal
            // Stepping over the next character here, with the loop's own ++i, leaves it unread.
            ++i;
        } else if (c == '[') {  // colours, conditions, locales; [h] [m] [s] are elapsed time
            const auto end = code.find(']', i + 1);
            const std::string inside =
                code.substr(i + 1, (end == std::string::npos ? code.size() : end) - i - 1);
            // "[h]" or "[mm]" mark elapsed time, while "[Red]" or "[$-409]" change nothing.
            if (!inside.empty() && std::string("hHmMsS").find(inside[0]) != std::string::npos) {
                time = true;
            }
            i = end == std::string::npos ? code.size() : end;
        } else if (c == ';') {
            break;  // the first section decides
        } else {
            switch (c) {
                case 'y':
                case 'Y':
                case 'd':
                case 'D':
                    date = true;
                    break;
                case 'm':
                case 'M':
                    monthOrMinute = true;
                    break;
                case 'h':
                case 'H':
                case 's':
                case 'S':
                    time = true;
                    break;
                default:
                    break;
            }
        }
    }
    // "m" is the month beside a year or day, and the minute beside hours or seconds only.
    date = date || (monthOrMinute && !time);
    if (date && time) {
        return DateKind::DateTime;
    }
    return date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

}  // namespace vesk::xls
