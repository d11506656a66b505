// The fund net-value Excel import (task kind "4") end to end against the back-office stand-in
// over loopback TCP, in one run:
//   (a) a bare request/answer round trip to a function that does no work,
//   (b) FreeXL's bare walk over the same cells as the import reads (five per row),
//   (c) the import of a 60,000-row workbook written by python3-xlwt: rows per second, and its
//       ratio to the floor, which is (b) plus as many bare round trips (a) as the import makes
//       (one stock-code lookup and one push per row). Floor and import are measured in turns,
//       floor, import, floor, import, five times over, so that a loaded second of the shared
//       machine falls on both alike; the figures are the medians of the five, and the ratio is
//       the median of the five rounds' ratios;
//   (d) the same lookups and pushes sent straight from a loop, without the workbook (a peer that
//       includes the stand-in's own work on each request, which the floor leaves out);
//   (e) the peak memory after a workbook a tenth of the size and after the whole one, beside the
//       workbook's own size.
// Usage: vesk_excel_import_bench [rows]
#include <fmt/format.h>
#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backoffice/back_office.h"
#include "bench/bench_host.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/system_info.h"
#include "host/host_setup.h"
#include "imports/excel_import.h"
#include "imports/price_push.h"
#include "middleware/comm_client.h"
#include "middleware/function_requests.h"
#include "middleware/packet.h"
#include "module/builtin_operations.h"
#include "module/entry.h"
#include "tasks/trans_mission.h"

namespace {

using vesk::bench::Clock;
using vesk::bench::Fail;
using vesk::bench::PeakResidentKiB;

constexpr int kFunds = 1000;
constexpr int kColumns = 5;

// Funds XF0000..XF0999 on the fund registrar (exchange "6") with report codes 900000.., which
// the import's lookup finds and the login loads into the stock-code cache.
void AddFunds(vesk::backoffice::EmbeddedBackOffice& backOffice) {
    vesk::bench::AddFunds(backOffice, kFunds, "XF", "6", "4");
    vesk::bench::RegisterNoWorkFunction(backOffice);
}

// FreeXL's own walk: open, select the first sheet, read every cell the import reads.
double BareWalkSeconds(const std::string& path, int rows) {
    const auto start = Clock::now();
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK || !handle ||
        freexl_select_active_worksheet(handle, 0) != FREEXL_OK) {
        Fail("FreeXL cannot open " + path);
    }
    long cells = 0;
    for (int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < kColumns; ++column) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, static_cast<unsigned>(row), column, &value) ==
                    FREEXL_OK &&
                value.type != FREEXL_CELL_NULL) {
                ++cells;
            }
        }
    }
    freexl_close(handle);
    if (cells != static_cast<long>(rows) * kColumns) {
        Fail("FreeXL read fewer cells than the workbook holds");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rows per second of the import's requests alone: for each row the stock-code lookup and the
// 6166 push it makes, with the same values, over `rows` rows.
double RequestsAlonePerSecond(vesk::TTransMission& window, int rows) {
    const auto start = Clock::now();
    for (int i = 0; i < rows; ++i) {
        const std::string code =
            vesk::LookupStockCode("6", fmt::format("{:06d}", 900000 + i % kFunds));
        if (!vesk::PushFundPrice(window, 20261101 + i / kFunds % 20, code, "6", "4",
                                 1 + (i % 977) / 1000.0, vesk::Gbk("测试基金"))) {
            Fail("6166 push refused");
        }
    }
    return rows / std::chrono::duration<double>(Clock::now() - start).count();
}

struct ImportFigure {
    double seconds = 0;
    long peakKiB = 0;
};

ImportFigure Import(vesk::bench::HostWindow& host, const std::string& path, int rows) {
    vesk::TTransMission& window = host.Window();
    vesk::TMission& task = host.Task("4");
    task.Path = path;
    const auto start = Clock::now();
    vesk::ImportExcelFile(window, task);
    ImportFigure figure;
    figure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figure.peakKiB = PeakResidentKiB();
    const std::string last = vesk::Utf8(window.Log().Lines().back().text);
    if (last.find(fmt::format("成功条数={},失败条数=0", rows)) == std::string::npos) {
        Fail("the import did not send every row: " + last);
    }
    return figure;
}

constexpr int kTurns = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One turn's floor: the bare walk plus the import's 2 * rows bare round trips, all made.
double FloorSeconds(vesk::bench::HostWindow& host, const std::string& path, int rows) {
    const double walk = BareWalkSeconds(path, rows);
    const auto start = Clock::now();
    for (int i = 0; i < 2 * rows; ++i) {
        vesk::bench::BareRoundTrip(host.Session().Client());
    }
    return walk + vesk::bench::Since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 60000;
    const auto folder = vesk::bench::ScratchFolder("excel");
    std::ofstream(folder / "home" / "VESK.ini")
        << "[FEXCTYPE]\r\nFFUNDTYPE=6\r\n[FundPriceXLS]\r\nBeginRow=1\r\nEndRow=65536\r\n"
           "ExchangeTypeCol=1\r\nStockCodeCol=2\r\nJJJCCol=3\r\nJJJZCol=4\r\nDateCol=5\r\n";
    try {
        vesk::backoffice::EmbeddedBackOffice backOffice(
            vesk::bench::DemoBackOffice(folder / "data"));
        AddFunds(backOffice);
        vesk::bench::HostWindow host(backOffice, true);
        const int businessDate = vesk::GetInitDate();

        const std::string small = (folder / "navsmall.xls").string();
        const std::string large = (folder / "navlarge.xls").string();
        vesk::bench::WriteNavWorkbook(small, rows / 10, kFunds, businessDate);
        vesk::bench::WriteNavWorkbook(large, rows, kFunds, businessDate);

        const auto roundTrips = vesk::bench::Measure(
            {[&] { vesk::bench::BareRoundTrip(host.Session().Client()); }}, 2.0);
        double walk = 1e9;
        for (int i = 0; i < 3; ++i) {
            walk = std::min(walk, BareWalkSeconds(large, rows));
        }
        const ImportFigure first = Import(host, small, rows / 10);
        long wholePeakKiB = 0;
        std::vector<double> floors;
        std::vector<double> imports;
        std::vector<double> ratios;
        for (int turn = 0; turn < kTurns; ++turn) {
            floors.push_back(FloorSeconds(host, large, rows));
            const ImportFigure whole = Import(host, large, rows);
            wholePeakKiB = std::max(wholePeakKiB, whole.peakKiB);
            imports.push_back(whole.seconds);
            ratios.push_back(floors.back() / whole.seconds);
            std::printf("  turn %d: floor %.2f s, import %.2f s, %.0f%%\n", turn + 1, floors.back(),
                        whole.seconds, 100 * ratios.back());
        }
        const double importSeconds = Median(imports);
        const double floorSeconds = Median(floors);

        const double alone = RequestsAlonePerSecond(host.Window(), rows / 10);
        std::printf("fund net-value Excel import over loopback TCP, %d rows\n", rows);
        std::printf("  %-46s %10.0f requests/s\n", "(a) bare round trip, no work",
                    roundTrips[0].perSecond);
        std::printf("  %-46s %10.3f s (%.0f rows/s)\n", "(b) FreeXL bare walk over the cells", walk,
                    rows / walk);
        std::printf("  %-46s %10.0f rows/s (%.1f s, median of %d)\n",
                    "(c) kind \"4\" import, 1 lookup + 1 push a row", rows / importSeconds,
                    importSeconds, kTurns);
        std::printf(
            "      floor: (b) + %d bare round trips = %.1f s (%.0f rows/s, median of %d); "
            "interleaved with the import, it runs at %.0f%% of the floor (median of the "
            "turns' ratios)\n",
            2 * rows, floorSeconds, rows / floorSeconds, kTurns, 100 * Median(ratios));
        std::printf("  %-46s %10.0f rows/s; the import runs at %.0f%% of it\n",
                    "(d) its lookups and pushes alone, no workbook", alone,
                    100 * rows / importSeconds / alone);
        std::printf(
            "  (e) peak memory after %d rows %ld KiB, after %d rows %ld KiB (+%ld); "
            "workbooks %ld and %ld KiB\n",
            rows / 10, first.peakKiB, rows, wholePeakKiB, wholePeakKiB - first.peakKiB,
            static_cast<long>(std::filesystem::file_size(small) / 1024),
            static_cast<long>(std::filesystem::file_size(large) / 1024));
    } catch (const std::exception& error) {
        Fail(vesk::Utf8(error.what()));
    }
    vesk::bench::RemoveScratchFolder(folder);
    return 0;
}
