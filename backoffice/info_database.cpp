/*
 * Creates vendor-shaped tables in an SQLite file and fills them with generated securities, bonds
 * and funds. Each row is derived only from counters, so every seed yields the same data.
 * SeedInfoDatabase creates the tables in one transaction and returns if TB_OBJECT_1090 already has
 * a row. Otherwise it runs Fill in a second transaction, which is rolled back on any exception.
 * Fill numbers every object with one running counter and passes rows as SQL value text to a
 * Generator, which batches them per table into multi-row INSERTs.
 */
#include "backoffice/info_database.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text.h"

namespace vesk::backoffice {
namespace {

// Securities (1090), bond terms (1024), open-end funds (1099), share capital (1432) and fund
// shares (1100). Amounts are in ten thousands, as the vendor gives them.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS TB_OBJECT_1090 (
    OB_OBJECT_ID TEXT PRIMARY KEY, F2_1090 TEXT, F3_1090 TEXT, F4_1090 TEXT, F6_1090 TEXT,
    F16_1090 INTEGER, F17_1090 INTEGER, F18_1090 TEXT, F19_1090 REAL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS TB_OBJECT_1024 (
    OB_OBJECT_ID TEXT PRIMARY KEY, F1_1024 TEXT, F2_1024 INTEGER, F3_1024 INTEGER,
    F4_1024 INTEGER, F5_1024 REAL, F6_1024 REAL, F7_1024 REAL, F8_1024 INTEGER) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS TB_OBJECT_1099 (
    OB_OBJECT_ID TEXT PRIMARY KEY, F2_1099 TEXT, F6_1099 TEXT, F12_1099 INTEGER, F14_1099 TEXT,
    F100_1099 TEXT) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS TB_OBJECT_1432 (
    OB_OBJECT_ID TEXT PRIMARY KEY, F1_1432 INTEGER, F2_1432 INTEGER, F3_1432 INTEGER)
    WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS TB_OBJECT_1100 (
    OB_OBJECT_ID TEXT PRIMARY KEY, F1_1100 INTEGER, F2_1100 INTEGER) WITHOUT ROWID;
)sql";

// Name pieces are picked by the counter modulo each array's size: 10 regions, 12 trades, 4
// suffixes, 4 invest types and 4 bond types, so the indices stay in range.
const char* const kRegions[] = {"华东", "华南", "华北", "西部", "东方",
                                "中原", "江南", "海峡", "长江", "珠江"};
const char* const kTrades[] = {"科技", "医药", "能源", "电子", "化工", "机械",
                               "食品", "传媒", "汽车", "环保", "建材", "物流"};
const char* const kSuffixes[] = {"股份", "集团", "控股", "实业"};
const char* const kInvestTypes[] = {"股票型", "债券型", "混合型", "货币市场型"};
const char* const kBondTypes[] = {"01", "02", "03", "04"};

class Connection {
  public:
    // sqlite3_open can return a handle even when it fails, so the message is read from it and it
    // is closed before throwing; a null handle means SQLite could not allocate one.
    explicit Connection(const std::filesystem::path& file) {
        if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw Error(Gbk("无法打开资讯数据库" + file.string() + "：" + message));
        }
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            throw Error(Gbk("资讯数据库出错：" + text));
        }
    }

    // Returns false both for an empty table and for one that cannot be prepared. The table name is
    // pasted into the SQL text, and the only caller here passes a fixed name.
    bool HasRows(const char* table) {
        bool rows = false;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, fmt::format("SELECT 1 FROM {} LIMIT 1", table).c_str(), -1,
                               &stmt, nullptr) == SQLITE_OK) {
            rows = sqlite3_step(stmt) == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
        return rows;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Text literal for the generated SQL; the generator's texts hold no quote.
std::string Q(const std::string& text) {
    // Wraps the text in single quotes without escaping anything inside it.
    return "'" + text + "'";
}

// A company name; every 23rd one is long, as some listed names are, so that a page of names needs
// more than one batch.
std::string CompanyName(int n) {
    // Example: n = 23 takes kRegions[3] and kTrades[2]. It gets the long middle part because 23 %
    // 23 is 0, and kSuffixes[0] because 23 / 120 is 0.
    std::string name = std::string("演示") + kRegions[n % 10] + kTrades[(n / 10) % 12];
    if (n % 23 == 0) {
        name += "新材料与智能制造产业投资发展";
    }
    return name + kSuffixes[(n / 120) % 4];
}

// Collects the rows of each table and inserts them a few hundred at a time: one statement per
// row would cost the tests that start a demo back office half a second.
class Generator {
  public:
    explicit Generator(Connection& db) : db_(db) {}

    void Security(const std::string& id, const std::string& code, const char* exchange,
                  const char* kind, const std::string& name, int n) {
        // Values follow the TB_OBJECT_1090 column order: id, code, exchange, kind, name, then a
        // date that steps one year for each n % 20 from 20000101, then 1000 + n % 700. Next is a
        // flag of '1' on every 97th object, then a price from 3.00 to 42.99.
        Row("TB_OBJECT_1090",
            fmt::format("{}, {}, '{}', '{}', {}, {}, {}, '{}', {:.2f}", Q(id), Q(code), exchange,
                        kind, Q(name), 20000101 + (n % 20) * 10000, 1000 + n % 700,
                        n % 97 == 0 ? "1" : "0", 3.0 + (n % 4000) / 100.0));
    }
    void BondTerms(const std::string& id, int n) {
        // Example: n = 7 gives issued 20180101 + 10000 + 700 = 20190801 and years 3 + 7 = 10, so
        // maturity is 20290801 and the rate is 2.0700. Adding years * 10000 to a yyyymmdd number
        // moves only the year, and n % 12 keeps the month between 01 and 12.
        const int issued = 20180101 + (n % 6) * 10000 + (n % 12) * 100;
        const int years = 3 + n % 8;
        Row("TB_OBJECT_1024", fmt::format("{}, '{}', {}, {}, {}, {}, {:.4f}, {}, 365", Q(id),
                                          kBondTypes[n % 4], issued, issued + years * 10000, issued,
                                          years, 2.0 + (n % 300) / 100.0, n % 3 == 0 ? 2 : 1));
    }
    // operator[] creates a table's list on first use. At 500 pending rows the batch is written at
    // once, which bounds the length of each INSERT.
    void Row(const std::string& table, const std::string& values) {
        auto& pending = pending_[table];
        pending.push_back(values);
        if (pending.size() == 500) {
            Flush(table);
        }
    }
    void FlushAll() {
        // Flush clears the lists but never erases keys, so the map's iterators stay valid during
        // this loop.
        for (auto& [table, rows] : pending_) {
            Flush(table);
        }
    }

  private:
    void Flush(const std::string& table) {
        auto& rows = pending_[table];
        if (rows.empty()) {
            return;
        }
        // Example: two pending rows a and b become "INSERT INTO T VALUES (a), (b)".
        std::string sql = "INSERT INTO " + table + " VALUES ";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            sql += (i ? ", (" : "(") + rows[i] + ")";
        }
        db_.Exec(sql);
        rows.clear();
    }

    Connection& db_;
    std::map<std::string, std::vector<std::string>> pending_;
};

void Fill(Connection& db, const InfoDatabaseSize& size) {
    Generator g(db);
    // n runs across all kinds, so the nine-digit part of every id is unique, and the n-driven
    // columns keep varying from one kind to the next.
    int n = 0;
    const auto stock = [&](const std::string& code, const char* exchange) {
        const std::string id = fmt::format("S{:09d}", ++n);
        g.Security(id, code, exchange, "A", CompanyName(n), n);
        // Share capital row: n = 1 gives totals of 57919 and 47919, and the modulo keeps the
        // values below 5050000 and 4040000.
        g.Row("TB_OBJECT_1432",
              fmt::format("{}, 20240630, {}, {}", Q(id), 50000 + (n * 7919) % 5000000,
                          40000 + (n * 7919) % 4000000));
    };
    for (int i = 0; i < size.shanghaiStocks; ++i) {
        // Shanghai codes start at 600000 and Shenzhen codes at 000001, both padded to six digits.
        stock(fmt::format("{:06d}", 600000 + i), "SSE");
    }
    for (int i = 0; i < size.shenzhenStocks; ++i) {
        stock(fmt::format("{:06d}", 1 + i), "SZSE");
    }
    for (int i = 0; i < size.exchangeFunds; ++i) {
        // Even i goes to Shanghai and odd i to Shenzhen, with i / 2 stepping the code: i = 0 and 1
        // give 510000 and 159000, and i = 2 and 3 give 510001 and 159001.
        const bool shanghai = i % 2 == 0;
        const std::string id = fmt::format("J{:09d}", ++n);
        g.Security(id, fmt::format("{:06d}", (shanghai ? 510000 : 159000) + i / 2),
                   shanghai ? "SSE" : "SZSE", "J",
                   std::string("演示") + kRegions[i % 10] + kTrades[i % 12] + "ETF", n);
    }
    for (int i = 0; i < size.exchangeBonds; ++i) {
        const bool shanghai = i % 2 == 0;
        const std::string id = fmt::format("Z{:09d}", ++n);
        g.Security(
            id, fmt::format("{:06d}", (shanghai ? 100000 : 120000) + i / 2),
            shanghai ? "SSE" : "SZSE", "Z",
            fmt::format("{}{}{}债{:02d}", 18 + i % 6, kRegions[i % 10], kTrades[i % 12], i % 100),
            n);
        // Bond terms take i rather than n, so exchange and interbank bonds get terms from the same
        // cycle.
        g.BondTerms(id, i);
    }
    for (int i = 0; i < size.interbankBonds; ++i) {
        const std::string id = fmt::format("B{:09d}", ++n);
        // Interbank codes have seven digits, starting at 2380001.
        g.Security(id, fmt::format("{:07d}", 2380001 + i), "NIB", "Z",
                   fmt::format("{}{}{}中期票据{:03d}", 18 + i % 6, kRegions[i % 10],
                               kTrades[(i / 10) % 12], i % 1000),
                   n);
        g.BondTerms(id, i);
    }
    for (int i = 0; i < size.openEndFunds; ++i) {
        const std::string id = fmt::format("F{:09d}", ++n);
        // kind selects the invest type, and the last kind sets the '1' flag. Even i names an A
        // share class and odd i a C class.
        const int kind = i % 4;
        g.Row("TB_OBJECT_1099",
              fmt::format("{}, {}, {}, {}, '{}', '{}'", Q(id), Q(fmt::format("{:06d}", 970001 + i)),
                          Q(std::string("演示") + kRegions[i % 10] + kTrades[(i / 10) % 12] +
                            kInvestTypes[kind] + (i % 2 == 0 ? "A" : "C")),
                          2000 + i % 90, kind == 3 ? "1" : "0", kInvestTypes[kind]));
        g.Row("TB_OBJECT_1100",
              fmt::format("{}, 20240630, {}", Q(id), 1000 + (i * 104729) % 900000));
    }
    // Tables still below 500 pending rows are written here. Without this call those rows would
    // never be inserted before the commit.
    g.FlushAll();
}

}  // namespace

void SeedInfoDatabase(const std::filesystem::path& file, const InfoDatabaseSize& size) {
    Connection db(file);
    // A file made from nothing needs no protection against a crash half-way: the next seed fills
    // it again. Without the syncs the tests that start a demo back office start at once.
    db.Exec("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY");
    db.Exec("BEGIN");
    // IF NOT EXISTS leaves existing tables and their rows alone when an already seeded file is
    // seeded again.
    db.Exec(kTables);
    db.Exec("COMMIT");
    // Any security row is taken to mean a finished seed: Fill runs in one transaction, so it
    // leaves either all its rows or, after a rollback, none.
    if (db.HasRows("TB_OBJECT_1090")) {
        return;
    }
    db.Exec("BEGIN");
    try {
        Fill(db, size);
        db.Exec("COMMIT");
    } catch (...) {
        // Rolls back the partly filled tables before rethrowing, so the next seed finds no rows
        // and fills from the start.
        db.Exec("ROLLBACK");
        throw;
    }
}

}  // namespace vesk::backoffice
