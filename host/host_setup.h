#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/host_caches.h"
#include "context/host_context.h"
#include "context/system_info.h"

namespace vesk {
class TCommClient;
namespace backoffice {
class EmbeddedBackOffice;
}
}  // namespace vesk

// The host stand-in's logic without its window: its options, the login context it fills and the
// objects that context points to. The main window only adds menus and the module call.
namespace vesk::host {

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
};

struct HostOptions {
    std::optional<Endpoint> middleware;  // a running back office; otherwise an embedded one
    std::filesystem::path dataFolder;    // embedded back office; empty: the demo folder
    std::filesystem::path modulePath;    // empty: beside the executable, then the build's
    std::filesystem::path home;          // stands for the program folder (INI files)
    std::int16_t operatorCode = 1;
    std::string password = "1";  // UTF-8 as typed; the context holds it as GBK
    // Where the password is read from instead, so that it never shows in the process list.
    std::filesystem::path passwordFile;
    std::int32_t stationNo = 1;
    std::uint16_t branchNo = 1;
    std::uint16_t routingNo = 0;
    std::int32_t interfaceVersion = 1;
};

// "HOST:PORT"; throws Error for anything else (no colon, empty host, port not in 1..65535).
Endpoint ParseEndpoint(const std::string& text);

// Adds the options of every program that plays the host: where the back office is (`--middleware`
// or the data folder option named `dataOption`), the program folder and the operator's identity.
void AddSessionOptions(CLI::App& app, HostOptions& options, std::string& middleware,
                       const std::string& dataOption);
// Parses `args` (args[0] is the program) with `app`. Throws CLI::ParseError.
void ParseArguments(CLI::App& app, const std::vector<std::string>& args);
// Checks what the parser cannot: the middleware address and the password's length; reads the
// password file (its first line). Throws Error.
HostOptions CompleteSessionOptions(HostOptions options, const std::string& middleware);

// The command line of vesk-host.
class HostCommandLine {
  public:
    HostCommandLine();
    // Parses `args` (args[0] is the program). Throws CLI::ParseError for usage errors and --help,
    // Error (GBK) for values the context cannot hold.
    HostOptions Parse(const std::vector<std::string>& args);
    // Prints what a ParseError calls for (help, usage) and gives the exit status.
    int Exit(const CLI::ParseError& error) { return app_.exit(error); }

  private:
    CLI::App app_;
    HostOptions options_;
    std::string middleware_;
};

// The demo data folder: $XDG_DATA_HOME/vesk/demo, else ~/.local/share/vesk/demo.
std::filesystem::path DefaultDemoFolder();

// Fills the login context as the host does: identity, routing and the pointers to the objects
// the host owns. The menu id is set for each call of the module. Throws Error when the password
// does not fit the context's 10 bytes (a cut password would only fail later, less clearly).
void FillHostContext(THostContext& context, const HostOptions& options, HostCaches& caches,
                     TSystemInfo& systemInfo, TOperator& operatorObject, TCommClient& client);

// Everything the host owns for one login: the middleware connection (to an embedded back office
// unless the options name one), the reference caches, the system information, the operator and
// the context record, which stays at one address for the life of the session as the module
// keeps pointing at it.
class HostSession {
  public:
    // Connects (starting the embedded back office when needed) and fills the context. Throws
    // Error when the embedded back office cannot start.
    explicit HostSession(const HostOptions& options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads the securities into the stock-code cache, as the host does at login. Throws Error.
    std::size_t LoadLoginData();

    THostContext& ContextFor(std::uint16_t menuId);
    HostCaches& Caches() { return caches_; }
    TCommClient& Client() { return *client_; }
    // Where the session's middleware answers, for the window title.
    const std::string& Description() const { return description_; }

  private:
    std::unique_ptr<backoffice::EmbeddedBackOffice> backOffice_;
    std::unique_ptr<TCommClient> client_;
    HostCaches caches_;
    TSystemInfo systemInfo_;
    std::unique_ptr<TOperator> operator_;
    THostContext context_;
    std::string description_;
};

}  // namespace vesk::host
