#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backoffice/database.h"
#include "backoffice/function_registry.h"

// The TCP server of the back-office stand-in: accepts connections, reads request frames
// (docs/wire-format.md), runs them through the function registry and writes the answers.
//
// Each connection has its own thread and its own Database, and handles one request at a time;
// several clients are served at once, and a long request holds up only its own client. A request
// that runs longer than the request timeout is stopped and refused. A malformed frame closes only
// its own connection.
namespace vesk::backoffice {

// Opens the data for one client connection; throws Error when it cannot.
using DatabaseOpener = std::function<std::unique_ptr<Database>()>;

inline constexpr std::chrono::seconds kDefaultRequestTimeout{30};

class Server {
  public:
    // Binds and listens at once; `port` 0 picks a free one. Throws Error when it cannot.
    // `registry` must outlive the server. A connection opens its data at its first request; when
    // that fails the request is refused and the next one tries again.
    Server(DatabaseOpener openDatabase, const FunctionRegistry& registry,
           const std::string& address, std::uint16_t port,
           std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout);
    ~Server();  // Stop() and wait
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string Address() const;
    std::uint16_t Port() const;

    // Serves on the calling thread until Stop() (or, after StopOnSignals, SIGINT/SIGTERM).
    void Run();
    // Closes the listener and every connection and lets Run return. Thread-safe, idempotent.
    void Stop();
    // Makes SIGINT and SIGTERM stop the server. Call before Run.
    void StopOnSignals();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::backoffice
