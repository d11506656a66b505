// Requests per second over the middleware transport, in one run:
//   (a) a bare request/answer round trip to a function that does no work (the floor),
//   (b) a 6900 query returning one row of stockcodes, as the stock-code load sends it,
//   (c) a 6900 query returning 1,000 rows, decoded and walked as the module reads them,
//   (d) (b) sent by 32 clients at once, each on its own connection: requests per second over all.
// Target: (b) at least 50% of (a).
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "backoffice/back_office.h"
#include "bench/bench_rounds.h"
#include "middleware/packet.h"
#include "platform/tcp_comm_client.h"

namespace {

using vesk::bench::Figure;
using vesk::bench::kRounds;
using vesk::bench::Measure;

// Packs the SQL as one field "SqlStr" in one row, sends it as `function`, waits up to 20 for the
// answer and checks its row count. Any failure or wrong count ends the whole process with status
// 1, from whichever thread calls it. With an empty SQL and `expectRows` 0 it is the bare round
// trip to 9000.
void Exchange(vesk::TcpCommClient& client, int function, const std::string& sql, int expectRows) {
    vesk::TPack pack;
    vesk::TPackSection& section = pack.GetSection(0);
    // One field by one row, matching the single AddField and AddValue below.
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue(sql);
    const std::string& bytes = pack.EncodedBytes();
    client.Put(0, static_cast<std::uint16_t>(function), bytes.data(),
               static_cast<int>(bytes.size()), 5);
    if (client.Get(20) != 0) {
        std::fprintf(stderr, "request %d failed: %d\n", function, client.ReturnCode());
        std::exit(1);
    }
    vesk::TUnpack answer;
    answer.Open(client.AnswerBuffer(), client.AnswerLength());
    vesk::TUnpackSection& rows = answer.GetSection(0);
    if (rows.RowCount() != expectRows) {
        std::fprintf(stderr, "request %d: %d rows instead of %d\n", function, rows.RowCount(),
                     expectRows);
        std::exit(1);
    }
    // Reads both columns of every row so that decoding counts in the figure. Answers without
    // `vc_stock_code`, such as the empty one from 9000, are only walked.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (rows.HasField("vc_stock_code")) {
            (void)rows.FieldByName("vc_stock_code").GetAsString();
            (void)rows.FieldByName("en_last_price").GetAsFloat();
        }
    }
}

// Requests per second that `clients` connections sending `sql` in a loop get through together,
// best of kRounds rounds of `seconds` / kRounds each.
double LoadOf(int clients, const std::string& host, std::uint16_t port, const std::string& sql,
              double seconds) {
    // Counts only exchanges made after the warm-up and is shared by every client thread. `running`
    // tells the threads when to stop.
    std::atomic<long> calls{0};
    std::atomic<bool> running{true};
    // The main thread waits until every client has connected and made 20 exchanges, so no round
    // includes connection setup.
    std::latch ready(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Captures by reference. `host`, `port`, `sql`, `calls`, `running` and `ready` must
        // outlive the threads, and the joins below ensure this.
        threads.emplace_back([&] {
            vesk::TcpCommClient client(host, port);
            for (int i = 0; i < 20; ++i) {
                Exchange(client, 6900, sql, 1);
            }
            ready.count_down();
            // Once `running` turns false, each thread finishes the exchange in progress and
            // leaves, so the last calls land after the rounds are over.
            while (running) {
                Exchange(client, 6900, sql, 1);
                ++calls;
            }
        });
    }
    ready.wait();
    double best = 0;
    // Each round sleeps for its share of the time and divides the growth in `calls` by the elapsed
    // time actually measured. For example, 40,000 calls in 0.4 s gives 100,000 requests/s. The
    // best round is kept.
    for (int round = 0; round < kRounds; ++round) {
        const long before = calls;
        const auto start = vesk::bench::Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / kRounds));
        const double elapsed =
            std::chrono::duration<double>(vesk::bench::Clock::now() - start).count();
        best = std::max(best, static_cast<double>(calls - before) / elapsed);
    }
    running = false;
    for (auto& thread : threads) {
        thread.join();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;  // per figure
    std::random_device random;
    const auto folder =
        std::filesystem::temp_directory_path() / fmt::format("vesk-bench-{}", random());
    int status = 0;
    {
        vesk::backoffice::BackOfficeOptions options;
        options.dataFolder = folder;
        options.init = true;
        options.seedDemo = true;
        vesk::backoffice::EmbeddedBackOffice backOffice(options);
        // Adds BENCH0001..BENCH1000 through a recursive count. Query (c) then finds exactly 1,000
        // rows, and every code that `freshCode` makes exists.
        backOffice.GetDatabase().Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
            "INSERT INTO derezuze2.stockcodes (vc_stock_code, vc_stock_name, c_exchange_type, "
            "vc_report_code, c_stock_type, en_last_price, l_total_amount) "
            "SELECT printf('BENCH%04d', i), printf('测试证券%d', i), '1', printf('%06d', i), '0', "
            "10 + i / 100.0, i * 1000 FROM n");
        // Handler 9000 does nothing and its answer carries no rows, which makes it the floor (a).
        backOffice.Functions().RegisterFunction(
            9000, [](const vesk::TUnpackSection&, vesk::backoffice::RequestContext&,
                     vesk::backoffice::Answer&) {});
        vesk::TcpCommClient client(backOffice.Host(), backOffice.Port());

        // The stock-code load of one code. Exchange expects exactly one row back, so the seeded
        // demo data must hold IB180210.
        const std::string oneRow =
            " set transaction isolation level read uncommitted  set rowcount 1  select "
            "vc_stock_code, vc_report_code, c_exchange_type, vc_stock_name,         c_stock_type, "
            "en_uplimited_price, en_downlimited_price, en_last_price,         l_turnover_amount, "
            "l_total_amount,  hgdays = isnull( ( select l_days from derezuze2..returnproperty "
            "where                            vc_stock_code = 'IB180210' ), 0 ), vc_frozen_code "
            "  from derezuze2..stockcodes   where vc_stock_code = 'IB180210' order by "
            "c_stock_type, c_exchange_type, vc_stock_code desc  set rowcount 0  set transaction "
            "isolation level read committed ";
        const std::string thousandRows =
            " set transaction isolation level read uncommitted  set rowcount 1000  select * from "
            "derezuze2..stockcodes where vc_stock_code like 'BENCH%'  set rowcount 0  set "
            "transaction isolation level read committed ";

        // The stock-code load of a code not asked for before: plan and statement are new.
        int next = 0;
        // Cycles through the inserted codes. With `next` 0 it gives BENCH0001, with 999 it gives
        // BENCH1000, and with 1000 it wraps back to BENCH0001.
        auto freshCode = [&] {
            std::string sql = oneRow;
            const std::string code = fmt::format("BENCH{:04d}", 1 + next++ % 1000);
            // Each search starts again from the beginning. This ends because the replacement never
            // contains IB180210, and it replaces both occurrences.
            for (std::size_t at; (at = sql.find("IB180210")) != std::string::npos;) {
                sql.replace(at, 8, code);
            }
            return sql;
        };
        // The order of these steps must match `names` below and the indices 0–3 used in the
        // ratios.
        const std::vector<Figure> figures = Measure(
            {[&] { Exchange(client, 9000, "", 0); }, [&] { Exchange(client, 6900, oneRow, 1); },
             [&] { Exchange(client, 6900, "select 1 as vc_stock_code, 2.5 as en_last_price", 1); },
             [&] { Exchange(client, 6900, freshCode(), 1); },
             [&] { Exchange(client, 6900, thousandRows, 1000); }},
            seconds);
        // Runs after Measure, with 32 connections of its own, while `client` stays idle.
        const double load = LoadOf(32, backOffice.Host(), backOffice.Port(), oneRow, seconds);

        std::printf("middleware round trips over loopback TCP (best of %d rounds, %.1f s each)\n",
                    kRounds, seconds);
        const char* names[] = {
            "(a) bare round trip, no work", "(b) 6900 query, 1 row of stockcodes",
            "(b0) 6900 query without a table", "(b') the same for a new code each time",
            "(c) 6900 query, 1,000 rows"};
        for (std::size_t i = 0; i < figures.size(); ++i) {
            std::printf("  %-40s %10.0f requests/s\n", names[i], figures[i].perSecond);
        }
        std::printf("  %-40s %10.0f requests/s\n", "(d) (b) from 32 clients at once", load);
        // Only (b)/(a) is checked against the 50% target. The other ratios are printed for
        // comparison, and the outcome never changes `status`.
        const double ratio = 100.0 * figures[1].perSecond / figures[0].perSecond;
        const double bareRatio = 100.0 * figures[2].perSecond / figures[0].perSecond;
        const double freshRatio = 100.0 * figures[3].perSecond / figures[0].perSecond;
        std::printf(
            "  (b)/(a) = %.0f%%, (b0)/(a) = %.0f%%, (b')/(a) = %.0f%%  (target (b) >= 50%%): %s\n",
            ratio, bareRatio, freshRatio, ratio >= 50 ? "met" : "NOT met");
    }
    // The overload taking an error code makes a failed removal pass silently instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
