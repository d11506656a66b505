#pragma once

#include <string>

namespace vesk {

// Folder of the running executable with a trailing separator. The module runs inside the host's
// process, so this is where the host and the module keep their INI files. The environment
// variable VESK_HOME, when set and not empty, stands for that folder (the runner's --home sets it;
// tests point it at a temporary folder).
std::string ProgramDir();

// `path` itself when absolute (or empty); otherwise taken from the program folder, whatever the
// working folder, as the INI files beside it are.
std::string InProgramFolder(const std::string& path);

}  // namespace vesk
