// A Wind synchronisation of the exchange part against the back-office stand-in over loopback TCP:
// 100,000 securities of the information database, pages of 500, stored with 3098. In the same
// run, as the floor it is compared with:
//   (q) the same pages' information queries alone (each page asked for after the last row of the
//       one before, as the sync pages), and
//   (b) the same pages' 3098 batches alone (built beforehand from the pages, sent one after the
//       other into an emptied table, as the sync stores them).
// The sync should reach at least 70% of the rate of (q) and (b) run back to back. Memory is
// sampled after every page of the sync: it should stay flat.
// Usage: vesk_wind_sync_bench [securities] [page size]
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "backoffice/back_office.h"
#include "backoffice/info_database.h"
#include "bench/bench_host.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "host/host_setup.h"
#include "middleware/function_requests.h"
#include "module/builtin_operations.h"
#include "module/entry.h"
#include "sync/wind_sync.h"
#include "tasks/trans_mission.h"

namespace {

using vesk::bench::Clock;
using vesk::bench::Fail;
using vesk::bench::ResidentKiB;
using vesk::bench::Since;

constexpr const char* kSql =
    "select top FREQCOUNT * from ( select vc_stock_code = a.F2_1090, vc_stock_name = a.F6_1090, "
    "l_publish_company_id = a.F17_1090, c_exchange_type = case a.F3_1090 when 'SSE' then '1' "
    "else '2' end, vc_report_code = a.F2_1090, c_stock_type = case a.F4_1090 when 'J' then '4' "
    "else '0' end, c_stop = a.F18_1090, en_last_price = a.F19_1090, vc_frozen_code = '', "
    "vc_relative_code = '', vc_assistant_code = '', vc_pos_str = a.OB_OBJECT_ID from "
    "FDBNAME..TB_OBJECT_1090 a where a.F3_1090 in ('SSE', 'SZSE') and a.F4_1090 <> 'Z' ) t";

void WriteSettings(const std::filesystem::path& home, int pageSize) {
    std::ofstream(home / "VESK.ini") << "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n";
    std::ofstream ini(home / "VESK_WIND_BANK.ini");
    ini << "[SELECTINFO]\r\nWINDINFO=1\r\nBOND=0\r\nSTOCK=1\r\n"
        << "[FREQCOUNT]\r\nFREQCOUNT=" << pageSize << "\r\n[FDBNAME]\r\nFDBNAME=windzx\r\n"
        << "[PJYSZxInfo]\r\nCount=1\r\nP1=1;x;JYSSTOCK\r\n"
        << "[JYSSTOCK]\r\nOUT_FUNC=6910\r\nIN_FUNC=3098\r\n"
        << "SQL_COUNT=select TOTAL_COUNT = count(*) from FDBNAME..TB_OBJECT_1090 a where "
           "a.F3_1090 in ('SSE', 'SZSE') and a.F4_1090 <> 'Z'\r\n"
        << "SQL=" << kSql << "\r\n";
}

// The 3098 batches of one page, split as the sync splits them.
void AddBatches(vesk::TUnpackSection& rows, std::vector<vesk::TPushRecord>& batches) {
    const vesk::TFunc3098 shape;
    vesk::TPushRecord batch = vesk::TPushRecord::ForHost(shape.ColumnNames().size());
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::vector<std::string> values;
        for (const auto& column : shape.ColumnNames()) {
            values.push_back(rows.FieldByName(column.substr(3)).GetAsString());
        }
        if (batch.AddRecord(values).kind == vesk::TAddOutcome::PageFull) {
            batches.push_back(batch);
            batch = vesk::TPushRecord::ForHost(shape.ColumnNames().size());
            batch.AddRecord(values);
        }
    }
    if (batch.l_record_count > 0) {
        batches.push_back(batch);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int securities = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int pageSize = argc > 2 ? std::atoi(argv[2]) : 500;
    const auto folder = vesk::bench::ScratchFolder("wind");
    std::filesystem::create_directories(folder / "data");
    WriteSettings(folder / "home", pageSize);
    try {
        vesk::backoffice::InfoDatabaseSize size{};
        size.shanghaiStocks = securities / 2;
        size.shenzhenStocks = securities - securities / 2;
        size.exchangeFunds = size.exchangeBonds = size.interbankBonds = size.openEndFunds = 0;
        vesk::backoffice::SeedInfoDatabase(folder / "data" / "windzx.db", size);

        vesk::backoffice::EmbeddedBackOffice backOffice(
            vesk::bench::DemoBackOffice(folder / "data"));
        const auto clearSecurities = [&] {
            backOffice.GetDatabase().Exec(
                "DELETE FROM derezuze2.stockcodes WHERE c_exchange_type IN ('1', '2')");
        };

        vesk::bench::HostWindow host(backOffice, false);
        vesk::TTransMission& window = host.Window();

        // (q) the pages' queries alone; the pages are kept as batches for (b).
        vesk::WindSyncState state;
        vesk::TWindSync pager(window, state);
        std::vector<vesk::TPushRecord> batches;
        double querySeconds = 0;
        int pages = 0;
        int rowsRead = 0;
        std::optional<std::string> after;
        for (;;) {
            const auto start = Clock::now();
            const std::string sql = pager.BuildPageSql("JYSSTOCK", kSql, after, pageSize, "windzx");
            if (!pager.InfoQuery(6910, sql)) {
                Fail("the information query failed");
            }
            auto& rows = pager.Answer();
            const int count = pager.AnswerRows();
            if (count > 0) {
                rows.MoveBy(count - 1);
                after = rows.FieldByName("vc_pos_str").GetAsString();
            }
            querySeconds += Since(start);
            ++pages;
            rowsRead += count;
            AddBatches(rows, batches);
            if (count != pageSize) {
                break;
            }
        }

        // (b) the same pages' batches alone.
        clearSecurities();
        auto start = Clock::now();
        for (const auto& record : batches) {
            vesk::TFunc3098 batch;
            batch.SetRecord(record);
            if (batch.Execute() != 0) {
                Fail("3098 batch failed: " + vesk::Utf8(batch.ErrorText));
            }
        }
        const double batchSeconds = Since(start);

        // The sync itself, with the memory after every page.
        clearSecurities();
        std::vector<long> memory;
        host.Ui().OnProcessMessages([&] { memory.push_back(ResidentKiB()); });
        start = Clock::now();
        vesk::WindSyncState syncState;
        vesk::TWindSync(window, syncState).SyncExchangeInfo();
        const double syncSeconds = Since(start);
        host.Ui().OnProcessMessages(nullptr);
        const std::string summary = vesk::Utf8(window.Log().Lines().back().text);
        if (summary.find(fmt::format("成功条数: {} ", rowsRead)) == std::string::npos) {
            Fail("the sync did not store every row: " + summary);
        }

        const double backToBack = querySeconds + batchSeconds;
        std::printf("Wind exchange-part sync, %d securities, pages of %d (%d pages, %zu batches)\n",
                    rowsRead, pageSize, pages, batches.size());
        std::printf("  %-40s %10.0f rows/s  (%.2f s)\n", "(q) information queries alone",
                    rowsRead / querySeconds, querySeconds);
        std::printf("  %-40s %10.0f rows/s  (%.2f s)\n", "(b) 3098 batches alone",
                    rowsRead / batchSeconds, batchSeconds);
        std::printf("  %-40s %10.0f rows/s  (%.2f s)\n", "(q) and (b) back to back",
                    rowsRead / backToBack, backToBack);
        std::printf("  %-40s %10.0f rows/s  (%.2f s): %.0f%% of back to back (target 70%%)\n",
                    "the sync", rowsRead / syncSeconds, syncSeconds,
                    100 * backToBack / syncSeconds);
        if (!memory.empty()) {
            const auto at = [&](double share) {
                return memory[std::min(memory.size() - 1,
                                       static_cast<std::size_t>(share * memory.size()))];
            };
            std::printf(
                "  resident memory after page 1: %ld KiB, at 1/4: %ld, 1/2: %ld, 3/4: %ld, "
                "last: %ld KiB\n",
                memory.front(), at(0.25), at(0.5), at(0.75), memory.back());
        }
    } catch (const std::exception& error) {
        Fail(vesk::Utf8(error.what()));
    }
    vesk::bench::RemoveScratchFolder(folder);
    return 0;
}
