#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "backoffice/sql_rewriter.h"
#include "backoffice/sql_shape.h"

#include "middleware/packet.h"

// The back-office stand-in's data: one SQLite connection on which every NAME.db of the data
// folder is attached as schema NAME, so that the module's "NAME..table" reaches it. The server
// opens one Database per client connection (the files are in write-ahead-log mode, so readers do
// not wait for each other nor for a writer); the program's own one prepares and seeds the folder.
//
// Text is stored as UTF-8 (docs/backoffice.md): RunBatch takes the module's GBK SQL and gives GBK
// texts back; Exec and Query are the stand-in's own UTF-8 interface.
//
// Thread-safety: every public operation takes the connection's mutex; Lock() holds it across
// several operations. What must be done all or nothing across connections goes between
// BeginAtomic and EndAtomic.
namespace vesk::backoffice {

// A value bound to a statement of the stand-in's own: NULL, integer, floating value, UTF-8 text.
using SqlParam = std::variant<std::monostate, std::int64_t, double, std::string>;

// Rows of a query, row-major, as they go into an answer section.
struct SqlRows {
    std::vector<std::string> columns;  // GBK
    std::vector<PacketValue> values;   // columns.size() × rowCount
    int rowCount = 0;
};

class Database {
  public:
    // Opens the folder. With `create` the folder and the files derezuze2.db and qxwinsql2.db are
    // made when missing; without it a folder that holds no NAME.db is an Error.
    Database(const std::filesystem::path& folder, bool create);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a batch of the module's T-SQL (GBK) as functions 6900 and 6901 do: rewritten for
    // SQLite (sql_rewriter.h), all statements in one savepoint. Returns the rows of the first
    // query of the batch (no columns when it has none). Throws Error "SQL执行错误：…" (GBK),
    // after undoing what the batch had changed; also when the rows would not fit into one answer
    // packet (kMaxPacketBytes), which ends the query rather than collect rows without bound.
    SqlRows RunBatch(const std::string& gbkSql);

    // The stand-in's own SQL, UTF-8, several statements allowed; throws Error on failure.
    void Exec(const std::string& utf8Sql);
    // One UTF-8 query with optional text parameters bound to ?1, ?2, …
    SqlRows Query(const std::string& utf8Sql, const std::vector<std::string>& parameters = {});
    // The same with typed values; `toGbk` converts texts and column names of the answer to GBK.
    SqlRows Query(const std::string& utf8Sql, const std::vector<SqlParam>& parameters, bool toGbk);
    // One UTF-8 statement with typed values bound to ?1, ?2, …; returns the rows it changed. The
    // prepared statement is kept (the numbered functions repeat a few texts).
    int Execute(const std::string& utf8Sql, const std::vector<SqlParam>& parameters);

    std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

    // Starts a unit of work that is kept whole or undone whole: a write transaction taken at once
    // (so that two connections never learn half-way through that both want to write; a writer
    // waits up to 5 seconds for another), or a savepoint inside one already open. Every
    // BeginAtomic is closed by one EndAtomic, which keeps the work or undoes it; undoing never
    // throws. The caller holds Lock() in between.
    //
    // Work that writes to one database only names a table of it in `writesTo` ("derezuze2.…"):
    // then that database's write lock alone is taken at once, and the other attached databases
    // are locked only as far as the work reads them (every lock is a system call on its file).
    void BeginAtomic(const std::string& writesTo = {});
    void EndAtomic(bool keep);

    // A statement still running after `deadline` is stopped with Error "SQL执行错误：执行超过时限，
    // 已被停止" (and what it changed is undone with its unit of work). The default is no
    // deadline.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    void ClearDeadline() { deadline_ = std::chrono::steady_clock::time_point::max(); }

  private:
    static int OnProgress(void* self);
    void Attach(const std::string& name);
    // Runs one transaction-control statement (BEGIN, COMMIT, SAVEPOINT, RELEASE) through the
    // statement cache: every request opens and closes a unit of work, and parsing these texts
    // anew each time cost as much as the request's own statements.
    void Control(const std::string& utf8Sql);
    // Begins a transaction that holds the write lock of `table`'s database alone, through a
    // statement on `table` that changes nothing; false, with no transaction open, when the lock
    // cannot be taken that way (no such table). Throws when the database stays locked.
    bool BeginWriting(const std::string& table);
    // The plan of a batch text and the prepared statement of an SQLite text, kept for the texts
    // seen last (the module repeats its reference reads); each cache is emptied when full.
    const SqlPlan& PlanOf(const std::string& gbkSql, const std::string& utf8Sql);
    sqlite3_stmt* StatementOf(const std::string& sql);
    // The plan of a batch's shape (sql_rewriter.h), with placeholders for the shape's literals;
    // nullptr when the shape cannot stand for the batch, which then runs from its own text.
    const SqlPlan* ShapedPlanOf(const BatchShape& shape, const std::string& utf8Sql);
    // Whether every statement of `shaped` prepares as its counterpart of `literal` does and
    // answers under the same column names; Unknown when one of them does not prepare.
    enum class Likeness { Alike, Unlike, Unknown };
    Likeness Alike(const SqlPlan& shaped, const SqlPlan& literal);
    Likeness Alike(const std::string& shapedSql, const std::string& literalSql);

    std::filesystem::path folder_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, SqlPlan> plans_;
    // By shape text and the kinds of its literals; an empty plan marks a shape that cannot stand
    // for its batches (a literal that shows in a column name).
    struct ShapedPlan {
        SqlPlan plan;
        bool usable = false;
    };
    std::unordered_map<std::string, ShapedPlan> shapes_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::recursive_mutex mutex_;
    std::vector<bool> atomic_;  // per open unit of work: true for the outer transaction
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace vesk::backoffice
