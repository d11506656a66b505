#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backoffice/database_pool.h"
#include "backoffice/function_registry.h"

// The TCP server of the back-office stand-in: accepts connections, reads request frames
// (docs/wire-format.md), runs them through the function registry and writes the answers.
//
// A connection waiting for its next request holds no thread and no buffer: the waits are in one
// reactor, so idle clients cost a socket each and nothing else. Requests run on the thread that
// waits for the events; one that runs for more than a few milliseconds hands the waiting to
// another thread (serving_threads.h), so a long request holds up only its own client. Requests
// run on SQLite connections of a shared pool (database_pool.h). A request that runs longer than
// the request timeout is stopped and refused.
// A malformed frame, or one not received whole within the read timeout, closes only its own
// connection; a frame's body is taken in pieces as it arrives, so what a connection holds is
// bounded by what its client has sent.
namespace vesk::backoffice {

inline constexpr std::chrono::seconds kDefaultRequestTimeout{30};
inline constexpr std::chrono::seconds kDefaultReadTimeout{30};

struct ServerLimits {
    // A request still running after this long is stopped and refused.
    std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
    // A connection is closed when a request frame it has begun is not received whole within this
    // long, or an answer is not taken within this long. A connection between requests is never
    // closed for it.
    std::chrono::milliseconds readTimeout = kDefaultReadTimeout;
    // Client connections open at most; when one more arrives, the connection idle for the
    // longest is closed to make room (the newcomer, when none is idle). 0: half the process's
    // limit of open files, which leaves the other half to the databases of the requests.
    std::size_t maxConnections = 0;
};

// Receives the server's log lines (UTF-8): the conditions that a client notices as refused or
// closed connections, each logged once when it begins. The default writes them to standard
// error after "vesk-backoffice: ".
using ServerLog = std::function<void(const std::string& utf8Line)>;

// What the server holds at one moment.
struct ServerStatistics {
    std::size_t connections = 0;         // client connections open
    std::size_t framesInProgress = 0;    // connections with a request frame partly received
    std::size_t frameBytesReserved = 0;  // memory held for the frames being received
    std::size_t threads = 0;             // serving threads, the one in Run included
    std::size_t databases = 0;           // SQLite connections of the pool, in use or free
};

class Server {
  public:
    // Binds and listens at once; `port` 0 picks a free one. Throws Error when it cannot.
    // `registry` must outlive the server. A request opens a Database of its own when the pool has
    // none free; when that fails the request is refused and the next one tries again.
    Server(DatabaseOpener openDatabase, const FunctionRegistry& registry,
           const std::string& address, std::uint16_t port, ServerLimits limits = {},
           ServerLog log = {});
    ~Server();  // Stop() and wait
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string Address() const;
    std::uint16_t Port() const;
    ServerStatistics Statistics() const;

    // Serves on the calling thread, and on the threads it starts for long requests, until Stop()
    // (or, after StopOnSignals, SIGINT/SIGTERM); returns when the requests in progress have been
    // answered and every connection is closed.
    void Run();
    // Lets Run return and closes the listener and every connection. Thread-safe, idempotent.
    // Called outside the serving threads, it waits for the requests in progress.
    void Stop();
    // Makes SIGINT and SIGTERM stop the server. Call before Run.
    void StopOnSignals();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::backoffice
