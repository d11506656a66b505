// The fund net-value Excel import (task kind "4") end to end against the back-office stand-in
// over loopback TCP, for the same workbook saved as .xls and as .xlsx, in one run:
//   (a) a bare request/answer round trip to a function that does no work,
//   (b) each format's bare walk over the cells the import reads (five per row): FreeXL's for the
//       .xls; for the .xlsx, libgsf inflating the sheet into libxml2's SAX2 parser with handlers
//       that only count, the least that reading it with the reader's libraries costs;
//   (c) the import of a 60,000-row workbook (python3-xlwt's .xls, python3-openpyxl's .xlsx):
//       rows per second, and its share of its floor, which is its format's (b) plus as many bare
//       round trips (a) as the import makes (one stock-code lookup and one push per row). Floors
//       and imports are measured in turns, .xls floor, .xls import, .xlsx floor, .xlsx import,
//       five times over, so that a loaded second of the shared machine falls on all alike; the
//       figures are the medians of the five, and the share is the median of the turns' shares;
//   (d) the same lookups and pushes sent straight from a loop, without the workbook (a peer that
//       includes the stand-in's own work on each request, which the floor leaves out);
//   (e) the peak memory after a .xls workbook a tenth of the size and after the turns, beside the
//       workbooks' own sizes.
// Usage: vesk_excel_import_bench [rows]
#include <fmt/format.h>
#include <freexl.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

using vesk::bench::Median;
constexpr int kFunds = vesk::bench::kNavFunds;
constexpr int kColumns = vesk::bench::kNavColumns;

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

// libgsf's and libxml2's own walk over the .xlsx that python3-openpyxl writes (inline strings,
// one sheet part): open the zip and inflate the sheet into libxml2's SAX2 push parser, whose only
// handlers count the cells and the bytes of text, the cheapest way these libraries read it.
struct SaxCount {
    long cells = 0;
    std::size_t textBytes = 0;
};

double BareXlsxWalkSeconds(const std::string& path, int rows) {
    const auto start = Clock::now();
    gsf_init();
    GError* error = nullptr;
    GsfInput* file = gsf_input_stdio_new(path.c_str(), &error);
    GsfInfile* zip = file ? gsf_infile_zip_new(file, &error) : nullptr;
    const char* sheetPath[] = {"xl", "worksheets", "sheet1.xml", nullptr};
    GsfInput* sheet = zip ? gsf_infile_child_by_aname(zip, sheetPath) : nullptr;
    if (!sheet) {
        Fail("libgsf cannot open the sheet of " + path);
    }
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = [](void* count, const xmlChar* name, const xmlChar*, const xmlChar*,
                                int, const xmlChar**, int, int, const xmlChar**) {
        static_cast<SaxCount*>(count)->cells += xmlStrEqual(name, BAD_CAST "c");
    };
    handler.characters = [](void* count, const xmlChar*, int length) {
        static_cast<SaxCount*>(count)->textBytes += static_cast<std::size_t>(length);
    };
    SaxCount count;
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, &count, nullptr, 0, nullptr);
    xmlCtxtUseOptions(parser, XML_PARSE_NONET);
    guint8 buffer[16 * 1024];
    for (;;) {
        const auto length = std::min<gsf_off_t>(sizeof buffer, gsf_input_remaining(sheet));
        if (length > 0 && !gsf_input_read(sheet, static_cast<std::size_t>(length), buffer)) {
            Fail("libgsf cannot inflate the sheet of " + path);
        }
        xmlParseChunk(parser, reinterpret_cast<const char*>(buffer), static_cast<int>(length),
                      length == 0 ? 1 : 0);
        if (length == 0) {
            break;
        }
    }
    const bool wellFormed = parser->wellFormed != 0;
    xmlFreeParserCtxt(parser);
    g_object_unref(sheet);
    g_object_unref(zip);
    g_object_unref(file);
    if (!wellFormed || count.textBytes == 0 || count.cells != static_cast<long>(rows) * kColumns) {
        Fail("libxml2 read fewer cells than the workbook holds");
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

using BareWalk = std::function<double(const std::string&, int)>;

// One turn's floor: the format's bare walk plus the import's 2 * rows bare round trips, all made.
double FloorSeconds(vesk::bench::HostWindow& host, const BareWalk& bareWalk,
                    const std::string& path, int rows) {
    const double walk = bareWalk(path, rows);
    const auto start = Clock::now();
    for (int i = 0; i < 2 * rows; ++i) {
        vesk::bench::BareRoundTrip(host.Session().Client());
    }
    return walk + vesk::bench::Since(start);
}

// A format's workbook and bare walk, and what its turns measured.
struct Format {
    const char* name;
    const char* walkName;
    std::string path;
    BareWalk bareWalk;
    double walk = 1e9;  // best of three
    std::vector<double> floors{};
    std::vector<double> imports{};
    std::vector<double> shares{};
};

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
        vesk::bench::WriteNavWorkbook(small, rows / 10, kFunds, businessDate);
        std::vector<Format> formats = {
            {".xls", "FreeXL", (folder / "navlarge.xls").string(), BareWalkSeconds},
            {".xlsx", "libgsf + libxml2", (folder / "navlarge.xlsx").string(), BareXlsxWalkSeconds},
        };
        for (Format& format : formats) {
            vesk::bench::WriteNavWorkbook(format.path, rows, kFunds, businessDate);
        }

        const auto roundTrips = vesk::bench::Measure(
            {[&] { vesk::bench::BareRoundTrip(host.Session().Client()); }}, 2.0);
        for (int i = 0; i < 3; ++i) {
            for (Format& format : formats) {
                format.walk = std::min(format.walk, format.bareWalk(format.path, rows));
            }
        }
        const ImportFigure first = Import(host, small, rows / 10);
        long wholePeakKiB = 0;
        for (int turn = 0; turn < kTurns; ++turn) {
            for (Format& format : formats) {
                format.floors.push_back(FloorSeconds(host, format.bareWalk, format.path, rows));
                const ImportFigure whole = Import(host, format.path, rows);
                wholePeakKiB = std::max(wholePeakKiB, whole.peakKiB);
                format.imports.push_back(whole.seconds);
                format.shares.push_back(format.floors.back() / whole.seconds);
                std::printf("  turn %d %-5s: floor %.2f s, import %.2f s, %.0f%%\n", turn + 1,
                            format.name, format.floors.back(), whole.seconds,
                            100 * format.shares.back());
            }
        }

        const double alone = RequestsAlonePerSecond(host.Window(), rows / 10);
        std::printf("fund net-value Excel import over loopback TCP, %d rows\n", rows);
        std::printf("  %-46s %10.0f requests/s\n", "(a) bare round trip, no work",
                    roundTrips[0].perSecond);
        for (const Format& format : formats) {
            const std::string walkName =
                fmt::format("(b) {} {} bare walk over the cells", format.name, format.walkName);
            std::printf("  %-46s %10.3f s (%.0f rows/s)\n", walkName.c_str(), format.walk,
                        rows / format.walk);
        }
        for (const Format& format : formats) {
            const double importSeconds = Median(format.imports);
            const double floorSeconds = Median(format.floors);
            const std::string importName =
                fmt::format("(c) {} import, 1 lookup + 1 push a row", format.name);
            std::printf("  %-46s %10.0f rows/s (%.1f s, median of %d)\n", importName.c_str(),
                        rows / importSeconds, importSeconds, kTurns);
            std::printf(
                "      floor: (b) + %d bare round trips = %.1f s (%.0f rows/s, median of %d); "
                "the import runs at %.0f%% of its floor (median of the turns' shares)\n",
                2 * rows, floorSeconds, rows / floorSeconds, kTurns, 100 * Median(format.shares));
            std::printf("  %-46s %10.0f rows/s; the %s import runs at %.0f%% of it\n",
                        "(d) its lookups and pushes alone, no workbook", alone, format.name,
                        100 * rows / importSeconds / alone);
        }
        std::printf(
            "  (e) peak memory after %d .xls rows %ld KiB, after the turns %ld KiB (+%ld); "
            "workbooks %ld KiB (.xls, %d rows), %ld KiB (.xls) and %ld KiB (.xlsx)\n",
            rows / 10, first.peakKiB, wholePeakKiB, wholePeakKiB - first.peakKiB,
            static_cast<long>(std::filesystem::file_size(small) / 1024), rows / 10,
            static_cast<long>(std::filesystem::file_size(formats[0].path) / 1024),
            static_cast<long>(std::filesystem::file_size(formats[1].path) / 1024));
    } catch (const std::exception& error) {
        Fail(vesk::Utf8(error.what()));
    }
    vesk::bench::RemoveScratchFolder(folder);
    return 0;
}
