#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "backoffice/back_office.h"
#include "bench/bench_rounds.h"
#include "common/ui_services.h"
#include "host/host_setup.h"
#include "middleware/comm_client.h"
#include "middleware/packet.h"
#include "module/builtin_operations.h"
#include "module/entry.h"
#include "tasks/trans_mission.h"

// What the benchmarks that run the module against the back-office stand-in share: a scratch
// folder, the demo back office, a host session with the task window on it, the bare round trip
// they measure as their floor, and the process's memory figures.
namespace vesk::bench {

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

#ifdef VESK_BENCH_DIR
// The net-value workbook the Excel benchmarks read: funds, and the columns of each row.
inline constexpr int kNavFunds = 1000;
inline constexpr int kNavColumns = 5;

// A fund net-value workbook of `rows` rows over `funds` funds, written by make_nav_workbook.py
// (python3-xlwt or python3-openpyxl, as the extension of `path` asks).
inline void WriteNavWorkbook(const std::string& path, int rows, int funds, int businessDate) {
    const std::string command =
        fmt::format("/usr/bin/python3 {}/make_nav_workbook.py '{}' {} {} {}", VESK_BENCH_DIR, path,
                    rows, funds, businessDate);
    if (std::system(command.c_str()) != 0) {
        Fail("cannot write the workbook: " + command);
    }
}
#endif

// A fresh folder under the system's temporary folder, with an empty "home" in it that the module
// reads its INI files from; VESK_HOME points there.
inline std::filesystem::path ScratchFolder(const std::string& name) {
    std::random_device random;
    const auto folder =
        std::filesystem::temp_directory_path() / fmt::format("vesk-{}-bench-{}", name, random());
    std::filesystem::create_directories(folder / "home");
    setenv("VESK_HOME", (folder / "home").c_str(), 1);
    return folder;
}

inline void RemoveScratchFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The demo back office, initialised afresh in `dataFolder`.
inline backoffice::BackOfficeOptions DemoBackOffice(const std::filesystem::path& dataFolder) {
    backoffice::BackOfficeOptions options;
    options.dataFolder = dataFolder;
    options.init = true;
    options.seedDemo = true;
    return options;
}

// `count` funds <prefix>0000.. named 测试基金0.. with report codes 900000.., on exchange
// `exchangeType` with stock type `stockType`, which an import's lookup finds and the login loads
// into the stock-code cache.
inline void AddFunds(backoffice::EmbeddedBackOffice& backOffice, int count,
                     const std::string& prefix, const std::string& exchangeType,
                     const std::string& stockType) {
    backOffice.GetDatabase().Exec(fmt::format(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
        "INSERT INTO derezuze2.stockcodes (vc_stock_code, vc_stock_name, c_exchange_type, "
        "vc_report_code, c_stock_type) "
        "SELECT printf('{}%04d', i), printf('测试基金%d', i), '{}', printf('%06d', 900000 + i), "
        "'{}' FROM n",
        count - 1, prefix, exchangeType, stockType));
}

// A function of the stand-in that answers without doing any work: the floor of a round trip.
inline constexpr int kNoWorkFunction = 9000;

inline void RegisterNoWorkFunction(backoffice::EmbeddedBackOffice& backOffice) {
    backOffice.Functions().RegisterFunction(
        kNoWorkFunction,
        [](const TUnpackSection&, backoffice::RequestContext&, backoffice::Answer&) {});
}

inline void BareRoundTrip(TCommClient& client) {
    TPack pack;
    pack.GetSection(0).SetRange(0, 0);
    const std::string& bytes = pack.EncodedBytes();
    client.Put(0, kNoWorkFunction, bytes.data(), static_cast<int>(bytes.size()), 5);
    if (client.Get(20) != 0) {
        Fail(fmt::format("bare round trip failed: {}", client.ReturnCode()));
    }
}

// A headless host logged on to `backOffice` with the task window open, as the module runs in it.
// The UI services and the host context are installed for as long as this lives.
class HostWindow {
  public:
    HostWindow(backoffice::EmbeddedBackOffice& backOffice, bool loadLoginData)
        : uiInstalled_(Install(ui_)), session_(Options(backOffice)) {
        if (loadLoginData) {
            session_.LoadLoginData();
        }
        SetHostContext(&session_.ContextFor(kTaskWindowMenuId));
        window_ = std::make_unique<TTransMission>(BuiltInOperations());
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow() {
        InstallUi(nullptr);
        SetHostContext(nullptr);
    }

    HeadlessUi& Ui() { return ui_; }
    host::HostSession& Session() { return session_; }
    TTransMission& Window() { return *window_; }

    // The task of `code` in the window's list; fails the benchmark when the back office has none.
    TMission& Task(const std::string& code) {
        TMission* task = nullptr;
        for (const auto& mission : window_->Missions()) {
            if (mission->Code() == code) {
                task = mission.get();
            }
        }
        if (!task) {
            Fail("the back office has no task type " + code);
        }
        return *task;
    }

  private:
    static bool Install(HeadlessUi& ui) {
        InstallUi(&ui);
        return true;
    }
    static host::HostOptions Options(backoffice::EmbeddedBackOffice& backOffice) {
        host::HostOptions options;
        options.middleware = host::Endpoint{backOffice.Host(), backOffice.Port()};
        return options;
    }

    HeadlessUi ui_;
    bool uiInstalled_;
    host::HostSession session_;
    std::unique_ptr<TTransMission> window_;
};

}  // namespace vesk::bench
