#include "backoffice/back_office.h"

#include "backoffice/schema.h"

namespace vesk::backoffice {

BackOffice::BackOffice(const BackOfficeOptions& options)
    : database_(options.dataFolder, options.init) {
    if (options.init) {
        CreateSchema(database_);
    }
    if (options.seedDemo) {
        SeedDemo(database_);
    } else if (options.initialiseToday) {
        InitialiseToday(database_);
    }
    RegisterSqlFunctions(functions_);
    RegisterInfoQueryFunction(functions_, options.infoQueryFunction);
    RegisterBusinessFunctions(functions_);
    server_ = std::make_unique<Server>(database_, functions_, options.address, options.port);
}

EmbeddedBackOffice::EmbeddedBackOffice(BackOfficeOptions options) {
    options.address = "127.0.0.1";
    backOffice_ = std::make_unique<BackOffice>(options);
    thread_ = std::thread([this] { backOffice_->GetServer().Run(); });
}

namespace {
BackOfficeOptions DemoOptions(const std::filesystem::path& folder) {
    BackOfficeOptions options;
    options.dataFolder = folder;
    const bool fresh = !HasBackOfficeData(folder);
    options.init = true;  // adds what an older build's folder lacks; keeps every row
    options.seedDemo = fresh;
    return options;
}
}  // namespace

EmbeddedBackOffice::EmbeddedBackOffice(const std::filesystem::path& dataFolder)
    : EmbeddedBackOffice(DemoOptions(dataFolder)) {}

EmbeddedBackOffice::~EmbeddedBackOffice() {
    backOffice_->GetServer().Stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool HasBackOfficeData(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "derezuze2.db", ec);
}

}  // namespace vesk::backoffice
