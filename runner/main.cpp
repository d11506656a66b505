#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

// vesk: the conversion-task engine without a display.
int main(int argc, char** argv) {
    CLI::App app{"vesk - conversion tasks of the back office, without a display"};
    std::string home;
    app.add_option("--home", home, "folder that stands for the host's program folder (INI files)");
    app.require_subcommand(0, 1);
    CLI11_PARSE(app, argc, argv);
    if (!home.empty()) {
        setenv("VESK_HOME", home.c_str(), 1);
    }
    std::cout << app.help();
    return 0;
}
