// The .xlsx reader alone (no requests) on a 60,000-row fund net-value workbook written by
// python3-openpyxl, in one run:
//   (a) OpenExcelFile, then ReadCell over the five cells a row the import reads, row by row, and
//       CloseExcel: best of several rounds;
//   (b) the peer: python3-openpyxl's read-only mode walking the same cells, timed by the script
//       itself from opening the workbook on (so the interpreter's start is left out), rounds
//       interleaved with (a);
//   (c) the peak memory after a workbook a tenth of the size and after the whole one, beside the
//       workbook's size.
// Usage: vesk_xlsx_read_bench [rows]
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_host.h"
#include "xls/excel_workbook.h"

namespace {

using vesk::bench::Clock;
using vesk::bench::Fail;
using vesk::bench::PeakResidentKiB;

constexpr int kFunds = vesk::bench::kNavFunds;
constexpr int kColumns = vesk::bench::kNavColumns;
constexpr int kRounds = 3;

// Seconds to open, read every cell the import reads, and close; the non-empty cells in `cells`.
double ReaderSeconds(const std::string& path, int rows, long& cells) {
    const auto start = Clock::now();
    vesk::TExcelConnection excel;
    std::string error;
    if (!vesk::OpenExcelFile(path, excel, error)) {
        Fail("the reader cannot open " + path);
    }
    cells = 0;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            cells += vesk::ReadCell(excel, row, column).text.empty() ? 0 : 1;
        }
    }
    vesk::CloseExcel(excel);
    return vesk::bench::Since(start);
}

double OpenpyxlSeconds(const std::string& path, int rows, long& cells) {
    const std::string command = fmt::format("/usr/bin/python3 {}/walk_xlsx_openpyxl.py '{}' {} {}",
                                            VESK_BENCH_DIR, path, rows, kColumns);
    std::FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (!pipe || std::fscanf(pipe, "%lf %ld", &seconds, &cells) != 2 || pclose(pipe) != 0) {
        Fail("openpyxl's walk failed: " + command);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 60000;
    const auto folder = vesk::bench::ScratchFolder("xlsx-read");
    const std::string small = (folder / "nav_small.xlsx").string();
    const std::string whole = (folder / "nav.xlsx").string();
    vesk::bench::WriteNavWorkbook(small, rows / 10, kFunds, 20261211);
    vesk::bench::WriteNavWorkbook(whole, rows, kFunds, 20261211);

    long cells = 0;
    const long baseKiB = PeakResidentKiB();
    ReaderSeconds(small, rows / 10, cells);
    const long smallPeakKiB = PeakResidentKiB();
    ReaderSeconds(whole, rows, cells);
    const long wholePeakKiB = PeakResidentKiB();

    double best = 1e9;
    double peerBest = 1e9;
    long peerCells = 0;
    for (int round = 0; round < kRounds; ++round) {
        best = std::min(best, ReaderSeconds(whole, rows, cells));
        peerBest = std::min(peerBest, OpenpyxlSeconds(whole, rows, peerCells));
    }
    if (cells != peerCells) {
        Fail(fmt::format("the reader saw {} cells, openpyxl {}", cells, peerCells));
    }
    const auto size = std::filesystem::file_size(whole);
    const auto smallSize = std::filesystem::file_size(small);
    fmt::print("{} rows, {} cells, workbook {:.1f} MiB\n", rows, cells, size / 1048576.0);
    fmt::print("(a) reader:   {:.3f} s  {:.0f} rows/s\n", best, rows / best);
    fmt::print("(b) openpyxl: {:.3f} s  {:.0f} rows/s   reader is {:.1f}x faster\n", peerBest,
               rows / peerBest, peerBest / best);
    fmt::print(
        "(c) peak memory before {} KiB; after {} rows ({} KiB file) {} KiB (+{}); after {} "
        "rows ({} KiB file) {} KiB (+{})\n",
        baseKiB, rows / 10, smallSize / 1024, smallPeakKiB, smallPeakKiB - baseKiB, rows,
        size / 1024, wholePeakKiB, wholePeakKiB - baseKiB);
    std::filesystem::remove_all(folder);
    return 0;
}
