#include "common/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vesk {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter the module cannot show a single message; this is an
        // installation fault, not an operator's.
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    return IconvHandle(cd);
}

// Converts with `cd`, replacing every byte that cannot be converted with '?' and skipping it.
std::string Convert(const IconvHandle& handle, std::string_view in) {
    auto cd = static_cast<iconv_t>(handle.get());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end): drop one byte.
        out.push_back('?');
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// GBK and UTF-8 agree on ASCII, which most codes, numbers and SQL are: only other texts go
// through iconv.
std::string Gbk(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    thread_local IconvHandle toGbk = OpenConverter("GBK", "UTF-8");
    return Convert(toGbk, utf8);
}

std::string Utf8(std::string_view gbk) {
    if (IsAscii(gbk)) {
        return std::string(gbk);
    }
    thread_local IconvHandle toUtf8 = OpenConverter("UTF-8", "GBK");
    return Convert(toUtf8, gbk);
}

}  // namespace vesk
