#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "backoffice/database.h"

// The SQLite connections that requests run on, shared by every client connection. Each Database
// holds every attached NAME.db and its log open; one per client would make the open files grow
// with the clients connected (and, since SQLite keeps a closed file's descriptor while another
// connection of the process holds a lock on it, with the clients ever connected). Pooled, they
// grow with the requests served at once.
namespace vesk::backoffice {

// Opens the data for the requests; throws Error when it cannot.
using DatabaseOpener = std::function<std::unique_ptr<Database>()>;

class DatabasePool {
  public:
    explicit DatabasePool(DatabaseOpener open) : opener_(std::move(open)) {}
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    // A Database for one request, given back to the pool when the lease ends. The pool must
    // outlive its leases.
    class Lease {
      public:
        Lease(DatabasePool& pool, std::unique_ptr<Database> database)
            : pool_(&pool), database_(std::move(database)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (database_) {
                pool_->GiveBack(std::move(database_));
            }
        }
        Database& operator*() const { return *database_; }
        Database* operator->() const { return database_.get(); }

      private:
        DatabasePool* pool_;
        std::unique_ptr<Database> database_;
    };

    // The Database given back last (its statement caches are the warmest), or a new one when
    // every open one is in use. Throws the opener's Error when a new one cannot be opened; the
    // next call tries again.
    Lease Acquire();

    // Databases open, in use or free.
    std::size_t OpenCount() const;

  private:
    void GiveBack(std::unique_ptr<Database> database);

    DatabaseOpener opener_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Database>> free_;
    std::size_t openCount_ = 0;
};

}  // namespace vesk::backoffice
