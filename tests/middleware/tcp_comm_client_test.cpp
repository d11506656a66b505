/*
 * Runs TcpCommClient requests through ExchangeSql, whose outcome gives returnCode, errorText,
 * ErrorInfo and the answer Rows. A return code of 0 is success. Positive codes (1 for SQL errors,
 * 2 for an unknown function, 3 for an undecodable request) come with answer rows holding error_no
 * and error_info. -1 is a transport failure described only by errorText. The client cases cover
 * reconnecting after a restart, dropping the connection after a timeout and forgetting unanswered
 * requests. The BackOfficeServer cases check that one bad connection, a runaway query or deep
 * nesting leaves other connections served.
 */
#include "platform/tcp_comm_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/text.h"
#include "platform/middleware_frame.h"
#include "support/backoffice_fixture.h"
#include "support/raw_tcp.h"

// The TCP middleware client against a real back office in this process, and against scripted
// servers for the faults a real one does not make.
namespace vesk {
namespace {

using test::ExchangeSql;
using test::TestBackOffice;

// On the fixture's data this query returns 9 rows, a count several cases rely on; the insert below
// raises it to 10.
const char* kDictionarySql =
    " set transaction isolation level read uncommitted  set rowcount 1000  select "
    "l_key,c_value,vc_caption from derezuze2..dictionary  where l_key = 100101  and c_value <> "
    "'!' set rowcount 0  set transaction isolation level read committed ";

TEST(TcpCommClientTest, SqlQueriesAndStatementsRoundTrip) {
    TestBackOffice backOffice;
    auto client = backOffice.Connect();

    auto query = ExchangeSql(*client, kDictionarySql);
    ASSERT_EQ(query.returnCode, 0) << Utf8(query.errorText);
    // AnswerFunction reports 6900 for a call that names no function, so 6900 is the function used
    // by default here.
    EXPECT_EQ(client->AnswerFunction(), 6900);
    ASSERT_EQ(query.Rows().RowCount(), 9);
    EXPECT_EQ(query.Rows().FieldByName("vc_caption").GetAsString(), "银行间债券基本信息"_gbk);

    // Function 6901 runs a statement, and its answer carries no rows.
    auto statement = ExchangeSql(
        *client,
        "insert derezuze2..dictionary (l_key, c_value, vc_caption) values (100101, 'B', "_gbk +
            "'测试任务'"_gbk + ")",
        6901);
    ASSERT_EQ(statement.returnCode, 0);
    EXPECT_EQ(statement.Rows().RowCount(), 0);
    // The insert persists, so the same query now returns one more row.
    EXPECT_EQ(ExchangeSql(*client, kDictionarySql).Rows().RowCount(), 10);

    // Long form: the answer carries the 32-bit function number.
    TPack pack;
    pack.GetSection(0).SetRange(1, 1);
    pack.GetSection(0).AddField("SqlStr");
    pack.GetSection(0).AddValue("select 1 as one");
    client->Put(7, 6900, 6900, pack.Buffer(), pack.Length(), 20);
    // Get returns the answer's return code, here 0.
    EXPECT_EQ(client->Get(20), 0);
    EXPECT_EQ(client->AnswerFunction(), 6900);
}

TEST(TcpCommClientTest, RefusalsCarryErrorInfo) {
    TestBackOffice backOffice;
    auto client = backOffice.Connect();
    struct Case {
        int function;
        const char* sql;
        int returnCode;
        const char* errorInfo;
    };
    // For each refusal, the error_no field in the answer row equals the return code.
    const Case cases[] = {
        {6900, "select * from derezuze2..nosuch", 1,
         "SQL执行错误：no such table: derezuze2.nosuch"},
        {6901, "exec sp_who", 1, "SQL执行错误：无法转换的SQL：不支持的语句“exec”"},
        {4242, "select 1", 2, "功能号[4242]不存在"},
    };
    for (const Case& c : cases) {
        auto outcome = ExchangeSql(*client, c.sql, c.function);
        EXPECT_EQ(outcome.returnCode, c.returnCode) << c.sql;
        EXPECT_EQ(Utf8(outcome.ErrorInfo()), c.errorInfo);
        EXPECT_EQ(outcome.Rows().FieldByName("error_no").GetAsInteger(), c.returnCode);
    }
    // A request without SqlStr and an undecodable request packet.
    TPack pack;
    pack.GetSection(0).SetRange(1, 1);
    pack.GetSection(0).AddField("Other");
    pack.GetSection(0).AddValue("x");
    // A request without SqlStr is refused with 1; undecodable bytes are refused with 3.
    client->Put(0, 6900, pack.Buffer(), pack.Length(), 5);
    EXPECT_EQ(client->Get(20), 1);
    client->Put(0, 6900, "garbage", 7, 5);
    EXPECT_EQ(client->Get(20), 3);
    TUnpack answer;
    // AnswerBuffer and AnswerLength hold the raw answer packet of the last Get, which still
    // decodes after a refusal.
    answer.Open(client->AnswerBuffer(), client->AnswerLength());
    EXPECT_EQ(Utf8(answer.GetSection(0).FieldByName("error_info").GetAsString()),
              "请求数据包格式错误：包头标志不是VK");
}

TEST(TcpCommClientTest, AStoppedServerIsAFailureAndARestartedOneIsReachedAgain) {
    TestBackOffice backOffice;
    auto client = backOffice.Connect();
    ASSERT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);

    // Restarted between two requests: the idle connection is found dead and replaced.
    backOffice.Restart();
    EXPECT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);

    // Once the server is stopped, the request fails with -1, and the text names the address and
    // port that refused.
    backOffice.Stop();
    auto refused = ExchangeSql(*client, kDictionarySql);
    EXPECT_EQ(refused.returnCode, -1);
    EXPECT_EQ(Utf8(refused.errorText),
              "连接中间件失败：127.0.0.1:" + std::to_string(backOffice.Port()) + " 拒绝连接");
    EXPECT_EQ(client->AnswerFunction(), 6900);  // loops waiting for 6900 end

    // A restart after a failed request is reached again.
    backOffice.Restart();
    EXPECT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);
}

TEST(TcpCommClientTest, ATimeOutDropsTheConnectionSoTheLateAnswerIsNeverTaken) {
    TestBackOffice backOffice;
    std::promise<void> release;
    std::promise<void> answered;
    auto released = release.get_future().share();
    // Function 9001 blocks until the promise is set, so the client's 1-second wait runs out first.
    backOffice.Server().Functions().RegisterFunction(
        9001, [&](const TUnpackSection&, backoffice::RequestContext&, backoffice::Answer& answer) {
            released.wait();
            answer.SetColumns({"late"});
            answer.AddRow({std::string("late answer")});
            answered.set_value();
        });
    auto client = backOffice.Connect();
    // Empty SQL, function 9001, and a wait of 1 second.
    auto slow = ExchangeSql(*client, "", 9001, 1);
    EXPECT_EQ(slow.returnCode, -1);
    EXPECT_EQ(Utf8(slow.errorText), "等待中间件应答超时(1秒)");
    // After a timeout, AnswerFunction still reports the function that was requested.
    EXPECT_EQ(client->AnswerFunction(), 9001);

    // The late answer is on its way before the next request: on the old connection it would be
    // taken for the next answer.
    release.set_value();
    // Waiting on answered ensures the late answer has been written before the next request goes
    // out.
    answered.get_future().wait();
    auto next = ExchangeSql(*client, "select 'fresh' as fresh", 6900, 5);
    ASSERT_EQ(next.returnCode, 0);
    EXPECT_EQ(next.Rows().FieldByName("fresh").GetAsString(), "fresh");
    // A second request confirms the new connection stays in step.
    auto after = ExchangeSql(*client, "select 'again' as again", 6900, 5);
    ASSERT_EQ(after.returnCode, 0);
    EXPECT_EQ(after.Rows().FieldByName("again").GetAsString(), "again");
}

TEST(TcpCommClientTest, APutWhoseAnswerWasNotFetchedIsForgotten) {
    TestBackOffice backOffice;
    auto client = backOffice.Connect();
    TPack first;
    first.GetSection(0).SetRange(1, 1);
    first.GetSection(0).AddField("SqlStr");
    first.GetSection(0).AddValue("select 'first' as which");
    // Put with no Get. The next exchange must return its own "second" answer, not the leftover
    // "first" one.
    client->Put(0, 6900, first.Buffer(), first.Length(), 5);
    auto second = ExchangeSql(*client, "select 'second' as which");
    ASSERT_EQ(second.returnCode, 0);
    EXPECT_EQ(second.Rows().FieldByName("which").GetAsString(), "second");
}

TEST(TcpCommClientTest, GetWithoutPutIsAFailure) {
    // Port 1 has no server, but nothing was Put, so Get fails before any connection is tried.
    TcpCommClient client("127.0.0.1", 1);
    EXPECT_EQ(client.Get(1), -1);
    EXPECT_EQ(Utf8(client.ErrorText()), "没有等待应答的请求");
}

// Scripted servers: read the request, then misbehave.
std::string ReadRequest(test::ScriptedServer::Io& io) {
    // An empty header means the client closed the connection. Otherwise the payload of
    // header.length bytes is read and dropped, so the script answers only after the whole request.
    const std::string head = io.read(wire::kFrameHeaderBytes);
    if (head.empty()) {
        return {};
    }
    wire::FrameHeaderBytes bytes{};
    std::copy(head.begin(), head.end(), bytes.begin());
    const wire::RequestHeader header = wire::DecodeRequestHeader(bytes);
    io.read(header.length);
    return head;
}

TEST(TcpCommClientTest, AServerThatMisbehavesGivesAClearFailure) {
    struct Case {
        const char* name;
        std::function<void(test::ScriptedServer::Io&)> script;
        const char* error;
    };
    const Case cases[] = {
        {"closes mid-answer",
         [](test::ScriptedServer::Io& io) {
             ReadRequest(io);
             // Five bytes, less than a frame header, and then the connection closes.
             io.write(std::string("VF\x01\x02\x00", 5));
         },
         "与中间件的连接已断开"},
        {"closes without answering", [](test::ScriptedServer::Io& io) { ReadRequest(io); },
         "与中间件的连接已断开"},
        {"answers garbage",
         [](test::ScriptedServer::Io& io) {
             ReadRequest(io);
             // A header-sized run of 'x' fails the frame magic check.
             io.write(std::string(wire::kFrameHeaderBytes, 'x'));
         },
         "中间件应答格式错误：帧头标志不是VF"},
        {"answers another request",
         [](test::ScriptedServer::Io& io) {
             ReadRequest(io);
             wire::AnswerHeader header;
             header.function = 6900;
             // 999 does not match the client's first request id, 1.
             header.requestId = 999;
             const auto bytes = wire::EncodeAnswerHeader(header);
             io.write(std::string(bytes.begin(), bytes.end()));
         },
         "中间件应答格式错误：应答编号999不是请求编号1"},
        {"announces a huge answer",
         [](test::ScriptedServer::Io& io) {
             ReadRequest(io);
             std::string answer;
             wire::AnswerHeader header;
             header.function = 6900;
             header.requestId = 1;
             const auto bytes = wire::EncodeAnswerHeader(header);
             answer.assign(bytes.begin(), bytes.end());
             // Bytes 20 to 23 of this answer header hold the data length. All 0xff declares
             // 4294967295, above the 67108864-byte limit.
             answer[20] = answer[21] = answer[22] = answer[23] = '\xff';
             io.write(answer);
         },
         "中间件应答格式错误：数据长度4294967295字节超过上限67108864字节"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh server and client, and after each failure the client must be
        // disconnected.
        test::ScriptedServer server(c.script);
        TcpCommClient client("127.0.0.1", server.Port());
        auto outcome = ExchangeSql(client, "select 1", 6900, 5);
        EXPECT_EQ(outcome.returnCode, -1) << c.name;
        EXPECT_EQ(Utf8(outcome.errorText), c.error) << c.name;
        EXPECT_FALSE(client.Connected()) << c.name;
    }
}

TEST(BackOfficeServerTest, AMalformedFrameClosesOnlyItsOwnConnection) {
    TestBackOffice backOffice;
    auto client = backOffice.Connect();
    ASSERT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);

    test::RawConnection bad("127.0.0.1", backOffice.Port());
    // A frame with bad magic makes the server close this connection.
    bad.Write(std::string(wire::kFrameHeaderBytes, 'x'));
    EXPECT_TRUE(bad.ClosedByPeer(10));

    test::RawConnection huge("127.0.0.1", backOffice.Port());
    wire::RequestHeader header;
    header.function = 6900;
    // One byte above kMaxFramePayload is refused from the header alone; no payload is sent.
    header.length = wire::kMaxFramePayload + 1;
    const auto bytes = wire::EncodeRequestHeader(header);
    huge.Write(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(huge.ClosedByPeer(10));

    // The first client's connection is untouched: it is still the same one.
    EXPECT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);
    EXPECT_TRUE(client->Connected());
}

TEST(BackOfficeServerTest, ServesSeveralClientsAtOnce) {
    TestBackOffice backOffice;
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    // 4 threads × 25 requests gives the 100 expected successes, each thread using its own client.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            auto client = backOffice.Connect();
            for (int i = 0; i < 25; ++i) {
                auto outcome = ExchangeSql(*client, kDictionarySql);
                if (outcome.returnCode == 0 && outcome.Rows().RowCount() == 9) {
                    ++successes;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(successes, 100);
}

// A query that never ends on one connection: it is stopped at the request timeout and refused,
// and meanwhile another client is answered, since no lock is shared between connections.
TEST(BackOfficeServerTest, ARunawayQueryIsStoppedWhileOtherClientsAreServed) {
    // This back office stops any request after 5 seconds.
    TestBackOffice backOffice(std::chrono::seconds(5));
    std::atomic<bool> runawayEnded{false};
    // The thread writes these and the main thread reads them only after join, which orders the
    // access.
    int runawayCode = 0;
    std::string runawayInfo;
    std::thread runaway([&] {
        auto client = backOffice.Connect();
        auto outcome =
            ExchangeSql(*client,
                        "with recursive r(n) as (select 1 union all select n + 1 from r) "
                        "select count(*) from r",
                        6900, 60);
        runawayCode = outcome.returnCode;
        // ErrorInfo is taken for refusals with a positive code, and errorText for transport
        // failures.
        runawayInfo = outcome.returnCode > 0 ? outcome.ErrorInfo() : outcome.errorText;
        runawayEnded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it start
    auto other = backOffice.Connect();
    for (int i = 0; i < 3; ++i) {
        auto outcome = ExchangeSql(*other, kDictionarySql);
        EXPECT_EQ(outcome.returnCode, 0) << outcome.errorText;
    }
    EXPECT_FALSE(runawayEnded);  // the answers came while it ran
    runaway.join();
    EXPECT_EQ(runawayCode, 1);
    EXPECT_EQ(runawayInfo, "SQL执行错误：执行超过时限，已被停止"_gbk);

    // Rows without end stop at the size of an answer packet instead of filling the memory. A
    // back office of its own, with the usual time limit, so that a slow (sanitised, loaded) build
    // reaches the size before the short limit above stops it.
    TestBackOffice unhurried;
    auto client = unhurried.Connect();
    // Each row carries 2000 filler characters, so the answer reaches its size cap quickly.
    auto rows = ExchangeSql(*client,
                            "with recursive r(n) as (select 1 union all select n + 1 from r) "
                            "select n, printf('%.2000c', 'x') as filler from r",
                            6900, 60);
    ASSERT_EQ(rows.returnCode, 1) << rows.errorText;
    EXPECT_EQ(rows.ErrorInfo(), "SQL执行错误：查询结果超过应答包的上限64MB，已停止"_gbk);
    // The same connection still serves a normal query after the refusal.
    EXPECT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);
}

TEST(BackOfficeServerTest, SqlNestedSixtyThousandDeepIsRefusedAndServingGoesOn) {
    TestBackOffice backOffice;
    auto client = backOffice.Connect();
    // 60000 nested parentheses go past the 100-level limit and are refused; serving then goes on,
    // both on this connection and on a new one.
    auto outcome =
        ExchangeSql(*client, "select " + std::string(60000, '(') + "1" + std::string(60000, ')'));
    ASSERT_EQ(outcome.returnCode, 1) << outcome.errorText;
    EXPECT_EQ(outcome.ErrorInfo(), "SQL执行错误：无法转换的SQL：括号嵌套超过100层"_gbk);
    EXPECT_EQ(ExchangeSql(*client, kDictionarySql).returnCode, 0);
    EXPECT_EQ(ExchangeSql(*backOffice.Connect(), kDictionarySql).returnCode, 0);
}

}  // namespace
}  // namespace vesk
