#pragma once

#include <string>
#include <string_view>

// Text inside the module is GBK bytes in std::string, as the back office, the INI files and the
// interface files hold it. Source literals are UTF-8; Gbk() turns them into GBK. Utf8() turns GBK
// into UTF-8 for the edges (terminal, Qt, FreeXL). Neither conversion ever fails: a byte sequence
// that is not valid in the source encoding becomes "?" and the conversion goes on.
namespace vesk {

std::string Gbk(std::string_view utf8);
std::string Utf8(std::string_view gbk);

// True when every byte is ASCII, which GBK, UTF-8 and every code page of file names agree on.
bool IsAscii(std::string_view text);

// True when `byte` starts a GBK double-byte character (0x81..0xFE).
constexpr bool IsGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

inline namespace literals {
// "系统未初始化！"_gbk: a UTF-8 source literal as GBK.
inline std::string operator""_gbk(const char* utf8, std::size_t size) {
    return Gbk(std::string_view(utf8, size));
}
}  // namespace literals

}  // namespace vesk
