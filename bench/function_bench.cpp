// The module's numbered requests against the back-office stand-in over loopback TCP, in one run:
//   (a) a bare request/answer round trip to a function that does no work (the floor, as in
//       vesk_middleware_bench),
//   (b) fund net-value pushes (6166) as the imports send them: pushes per second,
//   (c) 3098 batches of 200 securities: records per second,
//   (d) an open-end fund net-value DBF import (task kind "4") of 100,000 records: records per
//       second and the ratio to the same number of bare round trips as the import makes (one
//       stock-code lookup and one push per record), and the peak memory after a file a tenth of
//       its size and after the whole one.
// Usage: vesk_function_bench [seconds per figure] [records of the import]
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backoffice/back_office.h"
#include "bench/bench_host.h"
#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "dbf/qx_dbf.h"
#include "host/host_setup.h"
#include "imports/dbf_import.h"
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
using vesk::bench::Figure;
using vesk::bench::Measure;

constexpr int kFunds = 1000;
constexpr int kBatchRecords = 200;

// Funds BF0000..BF0999 on exchange "4" with report codes 900000.., which the import's lookup
// finds and the login loads into the stock-code cache.
void AddFunds(vesk::backoffice::EmbeddedBackOffice& backOffice) {
    vesk::bench::AddFunds(backOffice, kFunds, "BF", "4", "L");
    vesk::bench::RegisterNoWorkFunction(backOffice);
}

// Valid trading-day-like dates before `businessDate`, newest first, as YYYYMMDD.
std::vector<std::int32_t> DatesBefore(int businessDate, int count) {
    std::vector<std::int32_t> dates;
    int year = businessDate / 10000;
    int month = businessDate / 100 % 100;
    int day = businessDate % 100;
    while (static_cast<int>(dates.size()) < count) {
        if (--day == 0) {
            if (--month == 0) {
                month = 12;
                --year;
            }
            day = 31;
            while (!vesk::IsValidDate(year, month, day)) {
                --day;
            }
        }
        dates.push_back(year * 10000 + month * 100 + day);
    }
    return dates;
}

// A kind "4" interface file of `records` net values: every fund once per date, dates older than
// the business date, so that each record makes exactly one push.
void WriteNetValueFile(const std::string& path, int records, int businessDate) {
    if (!vesk::CreateDBF(
            path, {"JYSC|C|1|0", "JJDM|C|6|0", "JYRQ|N|8|0", "JJJC|C|20|0", "SCJZ|N|10|4"})) {
        Fail("cannot create " + path);
    }
    const auto dates = DatesBefore(businessDate, (records + kFunds - 1) / kFunds);
    vesk::TQxDBFx table;
    table.SetFileName(path);
    table.Open();
    for (int i = 0; i < records; ++i) {
        table.Append();
        table.FieldByName("JYSC").SetAsString("6");
        table.FieldByName("JJDM").SetAsString(std::to_string(900000 + i % kFunds));
        table.FieldByName("JYRQ").SetAsString(std::to_string(dates[i / kFunds]));
        table.FieldByName("JJJC").SetAsString(vesk::Gbk(fmt::format("测试基金{}", i % kFunds)));
        table.FieldByName("SCJZ").SetAsString(fmt::format("{:.4f}", 1 + (i % 977) / 1000.0));
        table.Post();
    }
}

class Pusher {
  public:
    Pusher(vesk::TTransMission& window, int businessDate)
        : window_(window), dates_(DatesBefore(businessDate, 3000)) {}

    // One net value of a new day and fund each time.
    void Push() {
        const int fund = next_ % kFunds;
        const std::int32_t date = dates_[(next_ / kFunds) % dates_.size()];
        ++next_;
        if (!vesk::PushFundPrice(window_, date, fmt::format("BF{:04d}", fund), "4", "L", 1.2345,
                                 "fund")) {
            Fail("6166 push refused: " + vesk::Utf8(window_.Log().Lines().back().text));
        }
    }

  private:
    vesk::TTransMission& window_;
    std::vector<std::int32_t> dates_;
    long next_ = 0;
};

class BatchPusher {
  public:
    // A batch of new securities each time.
    void Push() {
        vesk::TPushRecord record = vesk::TPushRecord::ForHost(11);
        for (int i = 0; i < kBatchRecords; ++i) {
            const std::string code = fmt::format("BT{:06d}", next_++ % 500000);
            if (record
                    .AddRecord({code, "batch", "0", "1", code.substr(2), "0", "0", "10.5", code,
                                code, code})
                    .kind != vesk::TAddOutcome::Added) {
                Fail("a batch column is full");
            }
        }
        vesk::TFunc3098 batch;
        batch.ReportMode = vesk::kReportNone;
        batch.SetRecord(record);
        if (batch.Execute() != 0 || batch.Results.size() != kBatchRecords ||
            batch.Results.back().l_record_count != kBatchRecords) {
            Fail("3098 batch failed: " + vesk::Utf8(batch.ErrorText));
        }
    }

  private:
    long next_ = 0;
};

struct ImportFigure {
    double seconds = 0;
    long peakKiB = 0;
};

ImportFigure Import(vesk::bench::HostWindow& host, const std::string& path, int records) {
    vesk::TTransMission& window = host.Window();
    vesk::TMission& task = host.Task("4");
    task.Path = path;
    const auto start = Clock::now();
    const bool complete = vesk::ImportDbfFile(window, task);
    ImportFigure figure;
    figure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figure.peakKiB = vesk::bench::PeakResidentKiB();
    const std::string last = vesk::Utf8(window.Log().Lines().back().text);
    if (!complete || last.find(fmt::format("成功条数={}", records)) == std::string::npos) {
        Fail("the import did not handle every record: " + last);
    }
    return figure;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int records = argc > 2 ? std::atoi(argv[2]) : 100000;
    const auto folder = vesk::bench::ScratchFolder("function");
    std::ofstream(folder / "home" / "VESK.ini") << "[FEXCTYPE]\r\nFFUNDTYPE=4\r\n";
    try {
        vesk::backoffice::EmbeddedBackOffice backOffice(
            vesk::bench::DemoBackOffice(folder / "data"));
        AddFunds(backOffice);
        vesk::bench::HostWindow host(backOffice, true);
        const int businessDate = vesk::GetInitDate();

        Pusher pusher(host.Window(), businessDate);
        BatchPusher batches;
        const std::vector<Figure> figures =
            Measure({[&] { vesk::bench::BareRoundTrip(host.Session().Client()); },
                     [&] { pusher.Push(); }, [&] { batches.Push(); }},
                    seconds);
        std::printf("numbered requests over loopback TCP (best of %d rounds, %.1f s each)\n",
                    vesk::bench::kRounds, seconds);
        std::printf("  %-44s %10.0f requests/s\n", "(a) bare round trip, no work",
                    figures[0].perSecond);
        std::printf("  %-44s %10.0f pushes/s   (%.0f%% of (a))\n", "(b) 6166 fund net-value push",
                    figures[1].perSecond, 100 * figures[1].perSecond / figures[0].perSecond);
        std::printf("  %-44s %10.0f records/s  (%.0f batches/s)\n",
                    "(c) 3098 batch of 200 securities", figures[2].perSecond * kBatchRecords,
                    figures[2].perSecond);

        const std::string small = (folder / "navsmall.dbf").string();
        const std::string large = (folder / "navlarge.dbf").string();
        WriteNetValueFile(small, records / 10, businessDate);
        WriteNetValueFile(large, records, businessDate);
        const ImportFigure first = Import(host, small, records / 10);
        const ImportFigure whole = Import(host, large, records);
        const double perSecond = records / whole.seconds;
        const double bareSeconds = 2.0 * records / figures[0].perSecond;
        std::printf("  %-44s %10.0f records/s  (%.1f s for %d records)\n",
                    "(d) kind \"4\" DBF import, 1 push per record", perSecond, whole.seconds,
                    records);
        std::printf(
            "      %d bare round trips would take %.1f s: the import runs at %.0f%% of them\n",
            2 * records, bareSeconds, 100 * bareSeconds / whole.seconds);
        std::printf("      peak memory after %d records %ld KiB, after %d records %ld KiB (+%ld)\n",
                    records / 10, first.peakKiB, records, whole.peakKiB,
                    whole.peakKiB - first.peakKiB);
    } catch (const std::exception& error) {
        Fail(vesk::Utf8(error.what()));
    }
    vesk::bench::RemoveScratchFolder(folder);
    return 0;
}
