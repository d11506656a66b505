#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backoffice/database.h"
#include "backoffice/function_registry.h"

// The TCP server of the back-office stand-in: accepts connections, reads request frames
// (docs/wire-format.md), runs them through the function registry and writes the answers.
//
// Each connection has its own thread and handles one request at a time; several clients are
// served at once. A malformed frame closes only its own connection.
namespace vesk::backoffice {

class Server {
  public:
    // Binds and listens at once; `port` 0 picks a free one. Throws Error when it cannot.
    // `database` and `registry` must outlive the server.
    Server(Database& database, const FunctionRegistry& registry, const std::string& address,
           std::uint16_t port);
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
