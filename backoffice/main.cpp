/*
 * Parses the command line into BackOfficeOptions, starts the back office and serves until a signal
 * stops it. After parsing, timeouts given in seconds become milliseconds, and the listen address
 * is split at its last colon into address and port. A vesk::Error from start-up or serving is
 * printed as UTF-8 and ends the program with status 1.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "backoffice/back_office.h"
#include "common/error.h"
#include "common/text.h"

// vesk-backoffice: the back-office stand-in as a program (docs/backoffice.md).
int main(int argc, char** argv) {
    CLI::App app{
        "vesk-backoffice - back-office stand-in answering middleware requests from SQLite"};
    vesk::backoffice::BackOfficeOptions options;
    std::string dataFolder;
    // Port 0 lets the system choose a port; the chosen one appears on the printed listening line.
    std::string listen = "127.0.0.1:0";
    std::string seed;
    app.add_option("--data", dataFolder, "data folder with one NAME.db per database")->required();
    app.add_option("--listen", listen, "address and port to listen on (port 0: a free one)");
    app.add_flag("--init", options.init, "create the folder and the missing tables");
    // IsMember allows only "demo"; leaving the option out keeps the string empty, which means no
    // seeding.
    app.add_option("--seed", seed, "fill demo data")->check(CLI::IsMember({"demo"}));
    app.add_option("--info-function", options.infoQueryFunction,
                   "number of the information query function (field sql_str)")
        ->capture_default_str();
    app.add_flag("--initialise-today", options.initialiseToday,
                 "make today the business date (l_init_date)");
    double requestTimeout = static_cast<double>(vesk::backoffice::kDefaultRequestTimeout.count());
    app.add_option("--request-timeout", requestTimeout,
                   "seconds after which a running request is stopped and refused")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    double readTimeout = static_cast<double>(vesk::backoffice::kDefaultReadTimeout.count());
    app.add_option("--read-timeout", readTimeout,
                   "seconds within which a request begun must have arrived whole (and an answer "
                   "been taken), or the connection is closed")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    // Without this option, maxConnections keeps the default from BackOfficeOptions.
    app.add_option("--max-connections", options.maxConnections,
                   "client connections open at most; the one idle longest makes room for a new "
                   "one (default: half the limit of open files)")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);
    // Example: 2.5 seconds becomes 2500 ms. The cast drops fractions of a millisecond, so 1.0005
    // becomes 1000 ms.
    options.requestTimeout =
        std::chrono::milliseconds(static_cast<long long>(requestTimeout * 1000));
    options.readTimeout = std::chrono::milliseconds(static_cast<long long>(readTimeout * 1000));

    // rfind takes the last colon, so in "::1:7000" the address is "::1" and the port is 7000.
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "vesk-backoffice: --listen needs ADDRESS:PORT\n";
        return 1;
    }
    options.dataFolder = dataFolder;
    options.address = listen.substr(0, colon);
    options.seedDemo = seed == "demo";
    try {
        // stoul throws when the port text has no leading digits or is too large; the catch below
        // reports either case as an invalid port.
        options.port = static_cast<std::uint16_t>(std::stoul(listen.substr(colon + 1)));
    } catch (const std::exception&) {
        std::cerr << "vesk-backoffice: invalid port in --listen " << listen << "\n";
        return 1;
    }
    try {
        vesk::backoffice::BackOffice backOffice(options);
        auto& server = backOffice.GetServer();
        server.StopOnSignals();
        // std::endl flushes, so a process reading the output sees the address and port before Run
        // blocks.
        std::cout << "listening " << server.Address() << ":" << server.Port() << std::endl;
        server.Run();
    } catch (const vesk::Error& error) {
        // Error texts are built in GBK and are converted to UTF-8 for the terminal.
        std::cerr << "vesk-backoffice: " << vesk::Utf8(error.what()) << std::endl;
        return 1;
    }
    return 0;
}
