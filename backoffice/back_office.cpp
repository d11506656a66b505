/*
 * Builds a runnable back office from its options. If demo data is wanted, the demo information
 * database file is seeded before the main Database opens the folder. The constructor then prepares
 * the schema, then the demo data or today's date, registers the standard functions, and creates a
 * Server. EmbeddedBackOffice runs that server's Run loop on its own thread and stops it and joins
 * the thread on destruction.
 */
#include "backoffice/back_office.h"

#include "backoffice/info_database.h"
#include "backoffice/schema.h"

namespace vesk::backoffice {
namespace {

// The demo's information database is a file of its own; made before the folder is opened, so
// that it is attached with the others.
const BackOfficeOptions& WithDemoInfoDatabase(const BackOfficeOptions& options) {
    // Filesystem errors land in ec and are not thrown; a folder that cannot be created simply
    // fails the is_directory test below, so nothing is seeded.
    std::error_code ec;
    if (options.seedDemo && options.init) {
        std::filesystem::create_directories(options.dataFolder, ec);
    }
    if (options.seedDemo && std::filesystem::is_directory(options.dataFolder, ec)) {
        SeedInfoDatabase(options.dataFolder / (std::string(kDemoInfoDatabase) + ".db"));
    }
    return options;
}

}  // namespace

// The helper runs inside the member initializer so that its file exists before database_ opens the
// folder; it returns the options unchanged.
BackOffice::BackOffice(const BackOfficeOptions& options)
    : database_(WithDemoInfoDatabase(options).dataFolder, options.init) {
    if (options.init) {
        CreateSchema(database_);
    }
    // Seeding wins: InitialiseToday runs on its own only when no demo is seeded.
    if (options.seedDemo) {
        SeedDemo(database_);
    } else if (options.initialiseToday) {
        InitialiseToday(database_);
    }
    RegisterSqlFunctions(functions_);
    RegisterInfoQueryFunction(functions_, options.infoQueryFunction);
    RegisterBusinessFunctions(functions_);
    ServerLimits limits;
    limits.requestTimeout = options.requestTimeout;
    limits.readTimeout = options.readTimeout;
    limits.maxConnections = options.maxConnections;
    // Each client connection opens its own Database on the folder with init false, since the
    // schema was prepared once above.
    server_ = std::make_unique<Server>(
        [folder = options.dataFolder] { return std::make_unique<Database>(folder, false); },
        functions_, options.address, options.port, limits, options.log);
}

EmbeddedBackOffice::EmbeddedBackOffice(BackOfficeOptions options) {
    options.address = "127.0.0.1";
    backOffice_ = std::make_unique<BackOffice>(options);
    thread_ = std::thread([this] { backOffice_->GetServer().Run(); });
}

EmbeddedBackOffice::~EmbeddedBackOffice() {
    // Stop must come before join, or Run would not return and join would block.
    backOffice_->GetServer().Stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool HasBackOfficeData(const std::filesystem::path& folder) {
    std::error_code ec;
    // Only this one file is checked; a filesystem error yields false.
    return std::filesystem::is_regular_file(folder / "derezuze2.db", ec);
}

}  // namespace vesk::backoffice
