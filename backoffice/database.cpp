#include "backoffice/database.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>

#include "backoffice/sql_rewriter.h"
#include "backoffice/sql_shape.h"
#include "common/error.h"
#include "common/text.h"

namespace vesk::backoffice {
namespace {

// The error of the connection's last failed call; a statement the deadline stopped says so.
// SQLite says only that a file could not be opened or used; the system's reason (out of
// descriptors, say) is what the reader needs.
Error SqlFailure(sqlite3* db) {
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_INTERRUPT) {
        return Error("SQL执行错误：执行超过时限，已被停止"_gbk);
    }
    std::string message = sqlite3_errmsg(db);
    const int systemError = sqlite3_system_errno(db);
    if (((code & 0xff) == SQLITE_CANTOPEN || (code & 0xff) == SQLITE_IOERR) && systemError != 0) {
        message += "（" + std::system_category().message(systemError) + "）";
    }
    return Error("SQL执行错误："_gbk + Gbk(message));
}

[[noreturn]] void SqlError(sqlite3* db) {
    throw SqlFailure(db);
}

// What a value adds to the encoded answer, a little more than it takes, so that collecting stops
// before the packet would be refused.
std::size_t EncodedSize(const PacketValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return text->size() + 8;
    }
    return 16;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Prepares exactly one statement; a text with more than one is refused rather than half run.
void Prepare(sqlite3* db, const std::string& sql, Statement& statement) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement.stmt, &tail) !=
        SQLITE_OK) {
        SqlError(db);
    }
    if (statement.stmt == nullptr) {
        throw Error(Gbk("SQL执行错误：空语句"));
    }
    if (tail != nullptr &&
        std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        throw Error(Gbk("SQL执行错误：一条语句里有多条SQL"));
    }
}

PacketValue ColumnValue(sqlite3_stmt* stmt, int column, bool toGbk) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
            if (value >= std::numeric_limits<std::int32_t>::min() &&
                value <= std::numeric_limits<std::int32_t>::max()) {
                return static_cast<std::int32_t>(value);
            }
            // Amounts beyond 32 bits travel as floating values without decimals.
            return PacketFloat{static_cast<double>(value), 0};
        }
        case SQLITE_FLOAT:
            return PacketFloat{sqlite3_column_double(stmt, column), kShortestPrecision};
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            const std::string_view view(
                text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            return toGbk ? Gbk(view) : std::string(view);
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return std::string(bytes ? bytes : "",
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
        }
        default:
            return std::string();  // NULL reads as the empty text
    }
}

// Steps `stmt` to the end; collects its rows into `rows` when given.
void Run(sqlite3* db, sqlite3_stmt* stmt, SqlRows* rows, bool toGbk) {
    const int columns = sqlite3_column_count(stmt);
    if (rows != nullptr) {
        for (int c = 0; c < columns; ++c) {
            std::string name = sqlite3_column_name(stmt, c);
            name = toGbk ? Gbk(name) : name;
            if (name.size() > kMaxFieldNameBytes) {
                name.resize(kMaxFieldNameBytes);
            }
            rows->columns.push_back(std::move(name));
        }
    }
    std::size_t answerBytes = 0;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            return;
        }
        if (rc != SQLITE_ROW) {
            SqlError(db);
        }
        if (rows == nullptr) {
            continue;
        }
        if (rows->values.size() == rows->values.capacity()) {
            rows->values.reserve(rows->values.size() * 2 + static_cast<std::size_t>(columns) * 16);
        }
        for (int c = 0; c < columns; ++c) {
            rows->values.push_back(ColumnValue(stmt, c, toGbk));
            answerBytes += EncodedSize(rows->values.back());
        }
        ++rows->rowCount;
        if (answerBytes > kMaxPacketBytes) {
            throw Error(Gbk(fmt::format("SQL执行错误：查询结果超过应答包的上限{}MB，已停止",
                                        kMaxPacketBytes >> 20)));
        }
    }
}

}  // namespace

Database::Database(const std::filesystem::path& folder, bool create) : folder_(folder) {
    std::error_code ec;
    if (create) {
        std::filesystem::create_directories(folder_, ec);
    }
    if (!std::filesystem::is_directory(folder_, ec)) {
        throw Error(Gbk(fmt::format("数据目录{}不存在", folder_.string())));
    }
    // Access is serialised by mutex_, so SQLite need not lock on every call.
    if (sqlite3_open_v2(":memory:", &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw Error(Gbk("无法打开SQLite：" + message));
    }
    // "text" must stay a name: SQLite would otherwise take an unknown quoted name for a string.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_progress_handler(db_, 1000, &Database::OnProgress, this);
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 125);

    std::vector<std::string> names;
    std::filesystem::directory_iterator entries(folder_, ec);
    if (ec) {
        // Read as an empty folder, this would tell the reader to run --init on data in use.
        sqlite3_close(db_);
        throw Error(Gbk(fmt::format("无法读取数据目录{}：{}", folder_.string(), ec.message())));
    }
    for (const auto& entry : entries) {
        const auto& path = entry.path();
        const std::string stem = path.stem().string();
        if (entry.is_regular_file() && path.extension() == ".db" && !stem.empty() &&
            std::all_of(stem.begin(), stem.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            })) {
            names.push_back(stem);
        }
    }
    if (create) {
        for (const char* name : {"derezuze2", "qxwinsql2"}) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.emplace_back(name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        sqlite3_close(db_);
        throw Error(Gbk(
            fmt::format("数据目录{}中没有数据库(NAME.db)，请先用--init建立", folder_.string())));
    }
    try {
        for (const std::string& name : names) {
            Attach(name);
        }
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

int Database::OnProgress(void* self) {
    return std::chrono::steady_clock::now() > static_cast<Database*>(self)->deadline_ ? 1 : 0;
}

void Database::BeginAtomic(const std::string& writesTo) {
    auto lock = Lock();
    if (sqlite3_get_autocommit(db_)) {
        if (writesTo.empty() || !BeginWriting(writesTo)) {
            Control("BEGIN IMMEDIATE");
        }
        atomic_.push_back(true);
    } else {
        Control("SAVEPOINT vesk_atomic");
        atomic_.push_back(false);
    }
}

void Database::EndAtomic(bool keep) {
    auto lock = Lock();
    const bool outer = atomic_.back();
    atomic_.pop_back();
    // An interrupted statement may have ended the transaction already; undoing what is left
    // cannot fail in a way worth reporting over the original error.
    const char* undo = outer ? "ROLLBACK" : "ROLLBACK TO vesk_atomic; RELEASE vesk_atomic";
    if (keep) {
        try {
            Control(outer ? "COMMIT" : "RELEASE vesk_atomic");
            return;
        } catch (const Error&) {
            sqlite3_exec(db_, undo, nullptr, nullptr, nullptr);
            throw;
        }
    }
    sqlite3_exec(db_, undo, nullptr, nullptr, nullptr);
}

Database::~Database() {
    for (auto& [sql, statement] : statements_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
}

namespace {
constexpr std::size_t kCachedTexts = 256;

// Resets a cached statement at the end of its use, also when the use fails.
struct ResetOnExit {
    sqlite3_stmt* stmt;
    ~ResetOnExit() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};
}  // namespace

const SqlPlan& Database::PlanOf(const std::string& gbkSql, const std::string& utf8Sql) {
    if (const auto it = plans_.find(gbkSql); it != plans_.end()) {
        return it->second;
    }
    SqlPlan plan = RewriteTsql(utf8Sql);  // a refusal is not cached
    if (plans_.size() >= kCachedTexts) {
        plans_.clear();
    }
    return plans_.emplace(gbkSql, std::move(plan)).first->second;
}

sqlite3_stmt* Database::StatementOf(const std::string& sql) {
    if (const auto it = statements_.find(sql); it != statements_.end()) {
        return it->second;
    }
    Statement statement;
    Prepare(db_, sql, statement);
    if (statements_.size() >= kCachedTexts) {
        for (auto& [text, cached] : statements_) {
            sqlite3_finalize(cached);
        }
        statements_.clear();
    }
    sqlite3_stmt* stmt = statement.stmt;
    statement.stmt = nullptr;
    statements_.emplace(sql, stmt);
    return stmt;
}

namespace {
void BindLiterals(sqlite3_stmt* stmt, const std::vector<SqlLiteral>& literals) {
    const int count =
        std::min(sqlite3_bind_parameter_count(stmt), static_cast<int>(literals.size()));
    for (int i = 0; i < count; ++i) {
        const SqlLiteral& literal = literals[static_cast<std::size_t>(i)];
        if (const auto* number = std::get_if<std::int64_t>(&literal)) {
            sqlite3_bind_int64(stmt, i + 1, *number);
        } else {
            const std::string& text = std::get<std::string>(literal);
            // The literals outlive the statement's run; ResetOnExit clears the binding.
            sqlite3_bind_text(stmt, i + 1, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
    }
}
}  // namespace

// A statement with placeholders answers as its literal text does, apart from the column names
// SQLite takes from the text of an expression without alias ("case when a = 1 …"): a shape is
// used only when its statements prepare and name their columns exactly as the batch's own.
// Whether they do depends on the shape alone, so it is found out once, with the first batch.
const SqlPlan* Database::ShapedPlanOf(const BatchShape& shape, const std::string& utf8Sql) {
    std::string key = shape.text;
    key += '\0';
    for (const SqlLiteral& literal : shape.literals) {
        key += std::holds_alternative<std::int64_t>(literal) ? 'i' : 's';
    }
    if (const auto it = shapes_.find(key); it != shapes_.end()) {
        return it->second.usable ? &it->second.plan : nullptr;
    }
    const SqlPlan literalPlan = RewriteTsql(utf8Sql);  // a refusal is the batch's own
    SqlPlan shapedPlan;
    try {
        shapedPlan = RewriteTsql(shape.text);
    } catch (const Error&) {
        return nullptr;
    }
    const Likeness likeness = Alike(shapedPlan, literalPlan);
    if (likeness == Likeness::Unknown) {
        return nullptr;  // a statement that does not prepare now may later: decide then
    }
    if (shapes_.size() >= kCachedTexts) {
        shapes_.clear();
    }
    ShapedPlan& entry = shapes_[std::move(key)];
    entry.usable = likeness == Likeness::Alike;
    if (!entry.usable) {
        return nullptr;
    }
    entry.plan = std::move(shapedPlan);
    return &entry.plan;
}

Database::Likeness Database::Alike(const SqlPlan& shaped, const SqlPlan& literal) {
    if (shaped.size() != literal.size()) {
        return Likeness::Unlike;
    }
    Likeness result = Likeness::Alike;
    const auto both = [](Likeness a, Likeness b) {
        if (a == Likeness::Unknown || b == Likeness::Unknown) {
            return Likeness::Unknown;
        }
        return a == Likeness::Alike && b == Likeness::Alike ? Likeness::Alike : Likeness::Unlike;
    };
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        const SqlNode& a = shaped[i];
        const SqlNode& b = literal[i];
        if (a.kind != b.kind || a.isQuery != b.isQuery || a.negate != b.negate) {
            return Likeness::Unlike;
        }
        if (a.kind == SqlNode::Kind::Statement) {
            result = both(result, Alike(a.sql, b.sql));
        } else {
            result = both(result, Alike(a.condition, b.condition));
            result = both(result, Alike(a.then, b.then));
            result = both(result, Alike(a.otherwise, b.otherwise));
        }
    }
    return result;
}

Database::Likeness Database::Alike(const std::string& shapedSql, const std::string& literalSql) {
    Statement literal;
    sqlite3_stmt* shaped = nullptr;
    try {
        Prepare(db_, literalSql, literal);
        shaped = StatementOf(shapedSql);
    } catch (const Error&) {
        return Likeness::Unknown;
    }
    const int columns = sqlite3_column_count(literal.stmt);
    if (sqlite3_column_count(shaped) != columns ||
        sqlite3_stmt_readonly(shaped) != sqlite3_stmt_readonly(literal.stmt)) {
        return Likeness::Unlike;
    }
    for (int c = 0; c < columns; ++c) {
        if (std::string_view(sqlite3_column_name(shaped, c)) !=
            sqlite3_column_name(literal.stmt, c)) {
            return Likeness::Unlike;
        }
    }
    return Likeness::Alike;
}

void Database::Attach(const std::string& name) {
    Statement statement;
    Prepare(db_, "ATTACH DATABASE ?1 AS " + name, statement);
    const std::string path = (folder_ / (name + ".db")).string();
    sqlite3_bind_text(statement.stmt, 1, path.c_str(), static_cast<int>(path.size()),
                      SQLITE_TRANSIENT);
    Run(db_, statement.stmt, nullptr, false);
    // Write-ahead logging: readers (also sqlite3 users beside the server) and the writer do not
    // block each other, and starting a read costs less than with a rollback journal.
    Exec("PRAGMA " + name + ".journal_mode = WAL; PRAGMA " + name + ".synchronous = NORMAL");
}

void Database::Control(const std::string& utf8Sql) {
    sqlite3_stmt* statement = StatementOf(utf8Sql);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The same text as Exec gives; reset would replace the message with a generic one.
        const std::string text = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        throw Error("SQL执行错误："_gbk + Gbk(text));
    }
    sqlite3_reset(statement);
}

bool Database::BeginWriting(const std::string& table) {
    const std::string schema = table.substr(0, table.find('.'));
    Control("BEGIN");
    sqlite3_stmt* statement = nullptr;
    try {
        statement = StatementOf("DELETE FROM " + table + " WHERE 0");
    } catch (const Error&) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE && sqlite3_txn_state(db_, schema.c_str()) == SQLITE_TXN_WRITE) {
        sqlite3_reset(statement);
        return true;
    }
    // Still locked after the busy wait, or stopped: the same refusal as BEGIN IMMEDIATE's.
    const bool locked = (rc & 0xff) == SQLITE_BUSY || rc == SQLITE_INTERRUPT;
    const Error error = SqlFailure(db_);
    sqlite3_reset(statement);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (locked) {
        throw error;
    }
    return false;
}

void Database::Exec(const std::string& utf8Sql) {
    auto lock = Lock();
    char* message = nullptr;
    if (sqlite3_exec(db_, utf8Sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "";
        sqlite3_free(message);
        throw Error("SQL执行错误："_gbk + Gbk(text));
    }
}

SqlRows Database::Query(const std::string& utf8Sql, const std::vector<std::string>& parameters) {
    return Query(utf8Sql, std::vector<SqlParam>(parameters.begin(), parameters.end()), false);
}

namespace {
void Bind(sqlite3_stmt* stmt, const std::vector<SqlParam>& parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const SqlParam& p = parameters[i];
        if (const auto* n = std::get_if<std::int64_t>(&p)) {
            sqlite3_bind_int64(stmt, index, *n);
        } else if (const auto* d = std::get_if<double>(&p)) {
            sqlite3_bind_double(stmt, index, *d);
        } else if (const auto* t = std::get_if<std::string>(&p)) {
            sqlite3_bind_text(stmt, index, t->c_str(), static_cast<int>(t->size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(stmt, index);
        }
    }
}
}  // namespace

SqlRows Database::Query(const std::string& utf8Sql, const std::vector<SqlParam>& parameters,
                        bool toGbk) {
    auto lock = Lock();
    sqlite3_stmt* statement = StatementOf(utf8Sql);
    const ResetOnExit reset{statement};
    Bind(statement, parameters);
    SqlRows rows;
    Run(db_, statement, &rows, toGbk);
    return rows;
}

int Database::Execute(const std::string& utf8Sql, const std::vector<SqlParam>& parameters) {
    auto lock = Lock();
    sqlite3_stmt* statement = StatementOf(utf8Sql);
    const ResetOnExit reset{statement};
    Bind(statement, parameters);
    Run(db_, statement, nullptr, false);
    return sqlite3_changes(db_);
}

SqlRows Database::RunBatch(const std::string& gbkSql) {
    auto lock = Lock();
    const SqlPlan* cached = nullptr;
    std::optional<BatchShape> shape;
    if (const auto it = plans_.find(gbkSql); it != plans_.end()) {
        cached = &it->second;
    } else {
        const std::string utf8 = Utf8(gbkSql);
        shape = ShapeOfBatch(utf8);
        if (shape) {
            cached = ShapedPlanOf(*shape, utf8);
        }
        if (cached == nullptr) {
            shape.reset();
            cached = &PlanOf(gbkSql, utf8);
        }
    }
    const SqlPlan& plan = *cached;
    const std::vector<SqlLiteral>* literals = shape ? &shape->literals : nullptr;
    // Prepares the statement of `sql` and binds the batch's literals to its placeholders.
    const auto statementOf = [&](const std::string& sql) {
        sqlite3_stmt* statement = StatementOf(sql);
        if (literals != nullptr) {
            BindLiterals(statement, *literals);
        }
        return statement;
    };
    SqlRows result;
    bool haveRows = false;

    // Runs the nodes in order; the first query's rows are the batch's answer.
    auto runNodes = [&](const auto& self, const SqlPlan& nodes) -> void {
        for (const SqlNode& node : nodes) {
            if (node.kind == SqlNode::Kind::If) {
                bool exists = false;
                {
                    // Done with the condition before the branch runs: preparing the branch may
                    // empty the statement cache, which finalizes the condition.
                    sqlite3_stmt* condition = statementOf(node.condition);
                    const ResetOnExit reset{condition};
                    const int rc = sqlite3_step(condition);
                    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                        SqlError(db_);
                    }
                    exists = rc == SQLITE_ROW;
                }
                self(self, exists != node.negate ? node.then : node.otherwise);
                continue;
            }
            sqlite3_stmt* statement = statementOf(node.sql);
            const ResetOnExit reset{statement};
            const bool collect = !haveRows && sqlite3_column_count(statement) > 0;
            Run(db_, statement, collect ? &result : nullptr, true);
            haveRows = haveRows || collect;
        }
    };

    const bool changes =
        std::any_of(plan.begin(), plan.end(), [](const SqlNode& n) { return !n.isQuery; });
    if (!changes) {
        runNodes(runNodes, plan);
        return result;
    }
    BeginAtomic();
    try {
        runNodes(runNodes, plan);
    } catch (...) {
        EndAtomic(false);
        throw;
    }
    EndAtomic(true);
    return result;
}

}  // namespace vesk::backoffice
