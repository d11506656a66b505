#include "common/fs_path.h"

#include <memory>

#ifndef _WIN32
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#endif

#include "common/text.h"

namespace vesk {
namespace {

#ifndef _WIN32
// The code page of file names: the environment's locale says it, but a C or POSIX locale (a
// service started without LANG) still means UTF-8 names on every current Linux system.
std::string FileSystemCodeset() {
    std::string codeset = "UTF-8";
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        const std::string named = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
        if (!named.empty() && named != "ANSI_X3.4-1968" && named != "ASCII") {
            codeset = named;
        }
    }
    return codeset;
}

// `text` converted strictly, or nothing when any byte does not convert.
bool ConvertStrictly(const char* to, const char* from, std::string_view text, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    out.assign(text.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(text.data());
    std::size_t srcLeft = text.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) {
        return false;
    }
    out.resize(out.size() - dstLeft);
    return true;
}

const std::string& Codeset() {
    static const std::string codeset = FileSystemCodeset();
    return codeset;
}
#endif

}  // namespace

std::string FsPath(std::string_view gbk) {
#ifdef _WIN32
    return std::string(gbk);
#else
    std::string native;
    if (IsAscii(gbk) || !ConvertStrictly(Codeset().c_str(), "GBK", gbk, native)) {
        return std::string(gbk);
    }
    return native;
#endif
}

std::string GbkPath(std::string_view native) {
#ifdef _WIN32
    return std::string(native);
#else
    std::string gbk;
    if (IsAscii(native) || !ConvertStrictly("GBK", Codeset().c_str(), native, gbk)) {
        return std::string(native);
    }
    return gbk;
#endif
}

}  // namespace vesk
