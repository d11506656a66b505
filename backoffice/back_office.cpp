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
