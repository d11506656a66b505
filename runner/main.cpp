#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "runner/runner.h"

// vesk: the conversion-task engine without a display.
int main(int argc, char** argv) {
    std::signal(SIGINT, [](int) { vesk::runner::RequestStop(); });
    std::signal(SIGTERM, [](int) { vesk::runner::RequestStop(); });
    // A file-size limit must fail the write that crosses it (which the log reports), not end
    // the scheduler in the middle of an import.
    std::signal(SIGXFSZ, SIG_IGN);
    return vesk::runner::Run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr,
                             isatty(STDERR_FILENO) == 1);
}
