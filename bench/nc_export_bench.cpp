// Speed and memory of the NC interface-file writers, measured in one run against floors on the
// same machine: one day of 100,000 rows of table 51 written as a text file, beside writing the
// same bytes line by line with a plain buffered write, without and with a sync to disk at the end
// (the writer syncs before it replaces the target); and 100,000 rows of table 56 written as a
// DBF file, beside appending the same records with the DBF class in lock mode 0. Every figure is
// the median of five rounds, the steps taking turns (A/B/A/B) so that load from elsewhere on the
// shared machine hits them alike. The writers' memory is the growth of the resident set
// above what the answer itself takes.
//
//   vesk_nc_export_bench [rows]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "common/strutils.h"
#include "common/text.h"
#include "dbf/qx_dbf.h"
#include "export/nc_fields.h"
#include "export/nc_files.h"
#include "export/nc_numbers.h"
#include "middleware/packet.h"

namespace {

using namespace vesk;
using bench::Clock;
using bench::kRounds;
constexpr int kDay = 20261211;

double Seconds(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return bench::Since(start);
}

// The median of kRounds for each step, the steps taking turns so that load from elsewhere hits
// them alike.
std::vector<double> MedianSeconds(const std::vector<std::function<void()>>& steps) {
    std::vector<std::vector<double>> rounds(steps.size());
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t s = 0; s < steps.size(); ++s) {
            rounds[s].push_back(Seconds(steps[s]));
        }
    }
    std::vector<double> medians;
    for (auto& times : rounds) {
        medians.push_back(bench::Median(std::move(times)));
    }
    return medians;
}

// Growth of the peak resident set while `step` runs: the peak is reset to the current set first.
long PeakGrowthKb(const std::function<void()>& step) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = bench::StatusKiB("VmRSS:");
    step();
    return bench::StatusKiB("VmHWM:") - before;
}

// A trade row of table 51 as the back office answers it: texts, and amounts as floating values.
std::vector<PacketValue> TradeRow(const StringList& columns, int i) {
    static const std::string names[] = {Gbk("18国开10"), Gbk("19附息国债06"), Gbk("20国开05")};
    std::vector<PacketValue> row;
    for (const std::string& column : columns) {
        if (column.rfind("bargain_", 0) == 0 || column == "fact_sum" || column == "commision" ||
            column.rfind("ndef", 0) == 0) {
            row.emplace_back(PacketFloat{1000.0 + i * 0.37, kShortestPrecision});
        } else if (column == "pk_selfstrade") {
            row.emplace_back("S" + std::to_string(kDay) + std::to_string(i));
        } else if (column == "pk_securitiesname") {
            row.emplace_back(names[i % 3]);
        } else if (column == "bill_code") {
            row.emplace_back(std::string("ZQ"));
        } else if (column == "operator") {
            row.emplace_back(i % 97 == 0 ? Gbk("柜员,甲") : Gbk("演示柜员"));  // some quoted
        } else {
            row.emplace_back(column.substr(0, 6) + std::to_string(i % 1000));
        }
    }
    return row;
}

std::vector<PacketValue> PriceRow(int i) {
    char code[8];
    std::snprintf(code, sizeof code, "%06d", 100000 + i % 900000);
    return {std::string(code),
            std::to_string(kDay),
            PacketFloat{100.0 + (i % 500) / 100.0, kShortestPrecision},
            PacketFloat{100.5 + (i % 500) / 100.0, kShortestPrecision},
            PacketFloat{101.0 + (i % 500) / 100.0, kShortestPrecision},
            PacketFloat{99.5 + (i % 500) / 100.0, kShortestPrecision},
            PacketFloat{100.25 + (i % 500) / 100.0, kShortestPrecision},
            std::string("3"),
            std::string(i % 2 ? "2" : "7")};
}

// The answer as the client holds it after the exchange: decoded from the encoded packet.
TUnpack Answer(const StringList& columns, int rows,
               const std::function<std::vector<PacketValue>(int)>& rowOf) {
    TUnpack answer;
    {
        TPack pack;
        auto& section = pack.GetSection(0);
        section.SetRange(static_cast<int>(columns.size()), rows);
        for (const auto& column : columns) {
            section.AddField(column);
        }
        for (int i = 0; i < rows; ++i) {
            for (auto& value : rowOf(i)) {
                section.AddValue(std::move(value));
            }
        }
        const std::string& bytes = pack.EncodedBytes();
        answer.Open(bytes.data(), static_cast<int>(bytes.size()));
    }
    return answer;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Report(const char* what, int rows, double seconds, const char* floorName, double floorSeconds,
            int target) {
    const double rate = rows / seconds;
    const double floorRate = rows / floorSeconds;
    std::printf("%-34s %12.0f rows/s   %-40s %12.0f rows/s   %5.1f%% of the floor (target %d%%)\n",
                what, rate, floorName, floorRate, 100.0 * rate / floorRate, target);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto folder = std::filesystem::temp_directory_path() / "vesk_nc_export_bench";
    std::filesystem::create_directories(folder);
    const std::string textPath = (folder / "trade.txt").string();
    const std::string textFloorPath = (folder / "trade_floor.txt").string();
    const std::string dbfPath = (folder / "price.dbf").string();
    const std::string dbfFloorPath = (folder / "price_floor.dbf").string();
    try {
        // --- Text, table 51 ---------------------------------------------------------------
        const StringList tradeColumns = NcColumnNames("51");
        const long beforeTradeAnswer = bench::StatusKiB("VmRSS:");
        TUnpack trades =
            Answer(tradeColumns, rows, [&](int i) { return TradeRow(tradeColumns, i); });
        const long tradeAnswerKb = bench::StatusKiB("VmRSS:") - beforeTradeAnswer;
        auto& tradeRows = trades.GetSection(0);
        const long textGrowthKb =
            PeakGrowthKb([&] { WriteNcTextFile(textPath, '1', kDay, tradeRows); });

        // The floor: the writer's own output, written again line by line through stdio.
        std::vector<std::string> lines;
        {
            const std::string bytes = ReadAll(textPath);
            for (std::size_t start = 0, end; start < bytes.size(); start = end + 2) {
                end = bytes.find("\r\n", start);
                lines.push_back(bytes.substr(start, end + 2 - start));
            }
        }
        const auto plainWrite = [&](bool sync) {
            std::FILE* out = std::fopen(textFloorPath.c_str(), "wb");
            for (const auto& line : lines) {
                std::fwrite(line.data(), 1, line.size(), out);
            }
            if (sync) {
                std::fflush(out);
                ::fsync(::fileno(out));
            }
            std::fclose(out);
        };
        const auto text = MedianSeconds({
            [&] { WriteNcTextFile(textPath, '1', kDay, tradeRows); },
            [&] { plainWrite(false); },
            [&] { plainWrite(true); },
        });
        if (ReadAll(textPath) != ReadAll(textFloorPath)) {
            std::fprintf(stderr, "the floor did not write the same bytes\n");
            return 1;
        }

        // --- DBF, table 56 ----------------------------------------------------------------
        const StringList priceColumns = NcColumnNames("56");
        const long beforePriceAnswer = bench::StatusKiB("VmRSS:");
        TUnpack prices = Answer(priceColumns, rows, PriceRow);
        const long priceAnswerKb = bench::StatusKiB("VmRSS:") - beforePriceAnswer;
        auto& priceRows = prices.GetSection(0);
        const long dbfGrowthKb = PeakGrowthKb([&] { WriteNcDbfFile(dbfPath, '6', priceRows); });

        // The floor: the same records as the texts the file holds (numbers with their field's
        // decimals), appended field by field in lock mode 0.
        const StringList definitions = NcTableDefinitions("56");
        std::vector<std::vector<std::string>> records;
        for (priceRows.First(); !priceRows.Eof(); priceRows.Next()) {
            std::vector<std::string> record;
            for (int i = 0; i < static_cast<int>(priceColumns.size()); ++i) {
                const std::string& line = definitions[static_cast<std::size_t>(i)];
                std::string text = priceRows.FieldAt(i).GetAsString();
                if (GetField(line, 1, '|') == "N") {
                    NcNumberField(priceRows.FieldAt(i).Value(), std::stoi(GetField(line, 2, '|')),
                                  std::stoi(GetField(line, 3, '|')), text);
                }
                record.push_back(std::move(text));
            }
            records.push_back(std::move(record));
        }
        const auto dbf = MedianSeconds({
            [&] { WriteNcDbfFile(dbfPath, '6', priceRows); },
            [&] {
                CreateDBF(dbfFloorPath, definitions);
                TQxDBFx table;
                table.SetFileName(dbfFloorPath);
                table.SetLockMode(kDbfLockRegion);
                table.Open();
                for (const auto& record : records) {
                    table.Append();
                    for (int i = 0; i < table.FieldCount(); ++i) {
                        table.Fields(i).SetAsString(record[static_cast<std::size_t>(i)]);
                    }
                    table.Post();
                }
            },
        });
        // The header dates agree (both today); the records must too.
        const std::string written = ReadAll(dbfPath);
        const std::string floorWritten = ReadAll(dbfFloorPath);
        if (written.size() != floorWritten.size() ||
            written.compare(321, std::string::npos, floorWritten, 321) != 0) {
            std::fprintf(stderr, "the floor did not write the same records\n");
            return 1;
        }

        std::printf("%d rows of one day, median of %d interleaved rounds\n", rows, kRounds);
        Report("text file, table 51", rows, text[0], "plain buffered write of the same bytes",
               text[1], 50);
        // The writer syncs the file to disk before it replaces the target; this floor does too.
        Report("text file, table 51", rows, text[0], "the same, synced to disk at the end", text[2],
               50);
        Report("DBF file, table 56", rows, dbf[0], "DBF class appends, lock mode 0", dbf[1], 80);
        std::printf("text file: %.1f MB; answer %ld kB; peak growth while writing %ld kB\n",
                    static_cast<double>(std::filesystem::file_size(textPath)) / 1e6, tradeAnswerKb,
                    textGrowthKb);
        std::printf("DBF file: %.1f MB; answer %ld kB; peak growth while writing %ld kB\n",
                    static_cast<double>(std::filesystem::file_size(dbfPath)) / 1e6, priceAnswerKb,
                    dbfGrowthKb);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", Utf8(error.what()).c_str());
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
