#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "runner/runner.h"

// vesk: the conversion-task engine without a display.
int main(int argc, char** argv) {
    std::signal(SIGINT, [](int) { vesk::runner::RequestStop(); });
    std::signal(SIGTERM, [](int) { vesk::runner::RequestStop(); });
    return vesk::runner::Run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
