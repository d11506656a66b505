#pragma once

#include <string>
#include <string_view>

// The one seam between the module's paths and the file system. Paths inside the module are GBK,
// as the INI files and the dialogs give them; the file system names files in its own encoding:
// UTF-8 on Linux (the current locale's where that names another code page), the system code page
// on Windows, whose ANSI file functions take GBK as it is. Every file access of the module turns
// its path with FsPath, and every name read from the system (the program folder) comes back
// through GbkPath, so a folder named 导出 in a shell is the folder the operator typed.
namespace vesk {

// `gbk` in the file system's encoding. ASCII is the same in both; a path that is not valid GBK is
// passed on unchanged rather than guessed at.
std::string FsPath(std::string_view gbk);

// A name the file system gave, as the module's GBK. A name that has no GBK form stays as it is.
std::string GbkPath(std::string_view native);

}  // namespace vesk
