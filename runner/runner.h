#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The runner's commands, apart from its command line, so that tests drive them in-process.
namespace vesk::runner {

enum ExitStatus : int { kSuccess = 0, kStartupFailure = 1, kErrorsLogged = 2 };

// Parses `args` (args[0] is the program), plays the host and runs the command. Log lines go to
// `out` as HH:MM:SS<TAB>type<TAB>text in UTF-8, message boxes and failures to `err`.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Asks a running `start` to stop (what SIGINT and SIGTERM do).
void RequestStop();

}  // namespace vesk::runner
