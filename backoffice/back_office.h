#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "backoffice/database.h"
#include "backoffice/function_registry.h"
#include "backoffice/server.h"

// The whole back-office stand-in: data folder, functions, server. vesk-backoffice runs one on its
// main thread; EmbeddedBackOffice runs one on a background thread of the current process.
namespace vesk::backoffice {

struct BackOfficeOptions {
    std::filesystem::path dataFolder;
    bool init = false;             // create the folder and the missing tables
    bool seedDemo = false;         // fill the demo data (implies initialise-today)
    bool initialiseToday = false;  // make today the business date
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0: a free port
    // The number of the information query (field sql_str), as the installation's OUT_FUNC names
    // it.
    int infoQueryFunction = kDefaultInfoQueryFunction;
    // A request still running after this long is stopped and refused.
    std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
    // A request frame begun and not received whole (or an answer not taken) within this long
    // closes its connection.
    std::chrono::milliseconds readTimeout = kDefaultReadTimeout;
    // Client connections open at most (server.h); 0: half the process's limit of open files.
    std::size_t maxConnections = 0;
    // Where the server's log lines go; empty: standard error.
    ServerLog log;
};

class BackOffice {
  public:
    // Opens the data folder, prepares it as the options say, registers the standard functions
    // and listens. Throws Error when any of it fails.
    explicit BackOffice(const BackOfficeOptions& options);

    // The program's own connection (clients are served on connections of their own).
    Database& GetDatabase() { return database_; }
    FunctionRegistry& Functions() { return functions_; }
    Server& GetServer() { return *server_; }

  private:
    Database database_;
    FunctionRegistry functions_;
    std::unique_ptr<Server> server_;
};

// A back office inside this process on a loopback port chosen at start, served by a background
// thread until the object is destroyed. Functions may be registered at any time.
class EmbeddedBackOffice {
  public:
    // Listens on 127.0.0.1 whatever `options.address` says; `options.port` 0 (the default)
    // picks a free port, another value reuses a known one (a restarted server).
    explicit EmbeddedBackOffice(BackOfficeOptions options);
    ~EmbeddedBackOffice();
    EmbeddedBackOffice(const EmbeddedBackOffice&) = delete;
    EmbeddedBackOffice& operator=(const EmbeddedBackOffice&) = delete;

    std::string Host() const { return "127.0.0.1"; }
    std::uint16_t Port() const { return backOffice_->GetServer().Port(); }
    Database& GetDatabase() { return backOffice_->GetDatabase(); }
    FunctionRegistry& Functions() { return backOffice_->Functions(); }
    Server& GetServer() { return backOffice_->GetServer(); }

  private:
    std::unique_ptr<BackOffice> backOffice_;
    std::thread thread_;
};

// True when `folder` holds derezuze2.db.
bool HasBackOfficeData(const std::filesystem::path& folder);

}  // namespace vesk::backoffice
