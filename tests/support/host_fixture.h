#pragma once

#include <memory>

#include "common/clock.h"
#include "common/ui_services.h"
#include "context/host_caches.h"
#include "context/system_info.h"
#include "host/host_setup.h"
#include "module/entry.h"
#include "support/scripted_client.h"
#include "support/temp_dir.h"

namespace vesk::test {

// A host as the module sees it: a filled context record with its caches, system information and a
// scripted middleware client; a headless user interface that records boxes; a clock set to
// 2026-12-12 09:30:00; and a temporary program folder for the INI files.
struct HostFixture {
    explicit HostFixture(ScriptedClient::Handler handler)
        : client(WithSystemInfo(std::move(handler))),
          clock(20261212, 93000),
          installedClock(clock),
          home(dir.Path()) {
        host::HostOptions options;
        options.operatorCode = 1;
        options.password = "1";
        options.stationNo = 9;
        options.branchNo = 3;
        options.routingNo = 7;
        options.interfaceVersion = 2;
        host::FillHostContext(context, options, caches, systemInfo, op, client);
        context.menuId = kTaskWindowMenuId;
        SetHostContext(&context);
    }
    ~HostFixture() { SetHostContext(nullptr); }

    // The task window reads the system information before every run; a script that does not
    // answer it gets the business date of the fixture's clock (20261212, the previous 20261211).
    static ScriptedClient::Handler WithSystemInfo(ScriptedClient::Handler handler) {
        return [handler = std::move(handler)](const ScriptedClient::Request& request) {
            ScriptedClient::Answer answer = handler(request);
            const bool unanswered = answer.returnCode == 0 && answer.rows.fields.empty();
            if (unanswered && request.Sql().find("derezuze2..systeminfo") != std::string::npos) {
                answer.rows = Rows{
                    {"vc_company_name", "vc_company_caption", "l_lastinit_date", "l_init_date",
                     "vc_product_id", "c_liquidate_match", "c_square_match", "c_liquidate_flag"},
                    {{std::string(), std::string(), std::int32_t{20261211}, std::int32_t{20261212},
                      std::string(), std::string(), std::string(), std::string()}}};
            }
            return answer;
        };
    }

    ScriptedClient client;
    ManualClock clock;
    ScopedClock installedClock;
    TempDir dir;
    ScopedHome home;
    ScopedHeadlessUi ui;
    HostCaches caches;
    TSystemInfo systemInfo;
    TOperator op{1};
    THostContext context;
};

}  // namespace vesk::test
