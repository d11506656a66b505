#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The runner's commands, apart from its command line, so that tests drive them in-process.
namespace vesk::runner {

// kStopped: `run` was stopped (SIGINT, SIGTERM) before its work was done, and no 错误 line was
// written; an 错误 line still makes it kErrorsLogged.
enum ExitStatus : int { kSuccess = 0, kStartupFailure = 1, kErrorsLogged = 2, kStopped = 3 };

// Parses `args` (args[0] is the program), plays the host and runs the command. Log lines go to
// `out` as HH:MM:SS<TAB>type<TAB>text in UTF-8, message boxes and failures to `err`. When
// `errIsTerminal`, a running operation's count shows on one line of `err` that is rewritten in
// place and cleared when the operation ends.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal = false);

// Asks a running `start` or `run` to stop (what SIGINT and SIGTERM do): the running operation
// stops at its next record, and no further task runs.
void RequestStop();

}  // namespace vesk::runner
