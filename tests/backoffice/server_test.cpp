#include "backoffice/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/back_office.h"
#include "backoffice/raw_frames.h"
#include "common/text.h"
#include "platform/middleware_frame.h"
#include "platform/tcp_comm_client.h"
#include "support/backoffice_fixture.h"
#include "support/raw_tcp.h"
#include "support/temp_dir.h"

// The server against clients that are slow, many, or never finish: each costs only itself.
namespace vesk::backoffice {
namespace {

const char* kCaptionSql =
    "select vc_caption from derezuze2..dictionary where l_key = 100101 and c_value = 'A'";

// Checks `condition` every few milliseconds until it holds; false when it did not within 20
// seconds. For what the server does in its own time (accepting, reading, closing).
bool Eventually(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ServerLimitsTest : public ::testing::Test {
  protected:
    void Start(std::chrono::milliseconds readTimeout = kDefaultReadTimeout,
               std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout) {
        BackOfficeOptions options;
        options.dataFolder = dir_.Path() / "data";
        options.init = true;
        options.seedDemo = true;
        options.readTimeout = readTimeout;
        options.requestTimeout = requestTimeout;
        server_ = std::make_unique<EmbeddedBackOffice>(options);
    }
    ServerStatistics Statistics() const { return server_->GetServer().Statistics(); }
    std::unique_ptr<TcpCommClient> Connect() const {
        return std::make_unique<TcpCommClient>(server_->Host(), server_->Port());
    }
    std::unique_ptr<test::RawConnection> ConnectRaw() const {
        return std::make_unique<test::RawConnection>(server_->Host(), server_->Port());
    }
    static bool Answers(TcpCommClient& client) {
        test::SqlOutcome outcome = test::ExchangeSql(client, kCaptionSql);
        return outcome.returnCode == 0 &&
               outcome.Rows().FieldByName("vc_caption").GetAsString() == "中证指数权重"_gbk;
    }

    test::TempDir dir_;
    std::unique_ptr<EmbeddedBackOffice> server_;
};

// Twenty clients announce the largest frame and send a little of it; another sends half a
// header. Each holds what it sent, not what it announced, until the read timeout closes it; a
// client between two requests is left alone however long it waits.
TEST_F(ServerLimitsTest, AFrameBegunAndNotFinishedHoldsWhatArrivedUntilTheReadTimeoutClosesIt) {
    Start(std::chrono::seconds(1));
    auto patient = Connect();
    ASSERT_TRUE(Answers(*patient));

    wire::RequestHeader header;
    header.function = 6900;
    header.length = wire::kMaxFramePayload;
    const wire::FrameHeaderBytes head = wire::EncodeRequestHeader(header);
    std::vector<std::unique_ptr<test::RawConnection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(ConnectRaw());
        slow.back()->Write(std::string(head.begin(), head.end()) + std::string(1000, 'x'));
    }
    slow.push_back(ConnectRaw());
    slow.back()->Write(std::string(head.begin(), head.begin() + 10));

    ASSERT_TRUE(Eventually([&] { return Statistics().framesInProgress == slow.size(); }));
    // 20 × 64 MiB announced; a buffer of that size per client would show here.
    EXPECT_LT(Statistics().frameBytesReserved, slow.size() * (1u << 20));
    EXPECT_TRUE(Answers(*Connect()));  // others are served meanwhile

    for (const auto& connection : slow) {
        EXPECT_TRUE(connection->ClosedByPeer(20));
    }
    EXPECT_TRUE(Eventually([&] {
        const ServerStatistics statistics = Statistics();
        return statistics.framesInProgress == 0 && statistics.frameBytesReserved == 0;
    }));
    EXPECT_TRUE(Answers(*patient));
    EXPECT_TRUE(patient->Connected());
}

// A client that asks for a large answer and never reads it is closed at the read timeout, and
// the answer's memory with it.
TEST_F(ServerLimitsTest, AnAnswerNotTakenWithinTheReadTimeoutClosesItsConnection) {
    Start(std::chrono::seconds(1));
    auto patient = Connect();
    ASSERT_TRUE(Answers(*patient));
    auto greedy = ConnectRaw();
    greedy->Write(test::SqlRequestFrame(
        "with recursive r(n) as (select 1 union all select n + 1 from r where n < 32) "
        "select n, printf('%.1000000c', 'x') as filler from r"));
    ASSERT_TRUE(Eventually([&] { return Statistics().connections == 2; }));
    EXPECT_TRUE(Eventually([&] { return Statistics().connections == 1; }));
    EXPECT_TRUE(Answers(*patient));
}

// Idle connections wait in the reactor: they hold no thread and no SQLite connection, so a few
// hundred of them leave a new client served as before, and the databases open follow the
// requests running at once (here one at a time), not the clients.
TEST_F(ServerLimitsTest, HundredsOfIdleConnectionsHoldNoThreadAndNoDatabase) {
    Start();
    std::vector<std::unique_ptr<TcpCommClient>> clients;
    for (int i = 0; i < 300; ++i) {
        clients.push_back(Connect());
        ASSERT_TRUE(Answers(*clients.back())) << i;
    }
    std::vector<std::unique_ptr<test::RawConnection>> silent;
    for (int i = 0; i < 200; ++i) {
        silent.push_back(ConnectRaw());
    }
    ASSERT_TRUE(Eventually([&] { return Statistics().connections == 500; }));
    const ServerStatistics statistics = Statistics();
    EXPECT_LE(statistics.threads, 3u);
    EXPECT_EQ(statistics.databases, 1u);

    EXPECT_TRUE(Answers(*Connect()));
    EXPECT_TRUE(Answers(*clients.front()));
    EXPECT_EQ(test::ExchangeRaw(*silent.back(), kCaptionSql).returnCode, 0);
    EXPECT_EQ(Statistics().databases, 1u);
}

// A request that runs long hands the waiting for the other clients to another thread; a thread
// so relieved parks and takes over from the next long request, so the threads do not grow with
// the long requests made one after another (four here; a thread more may come when the machine
// is so busy that a short request takes as long as a long one).
TEST_F(ServerLimitsTest, ALongRequestLeavesTheOthersToAnotherThreadAndThreadsAreReused) {
    Start(kDefaultReadTimeout, std::chrono::seconds(1));
    const std::string endless =
        "with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) from r";
    for (int round = 0; round < 4; ++round) {
        std::atomic<bool> ended{false};
        std::string refusal;
        std::thread runaway([&] {
            auto client = Connect();
            test::SqlOutcome outcome = test::ExchangeSql(*client, endless, 6900, 20);
            refusal = outcome.returnCode > 0 ? outcome.ErrorInfo() : outcome.errorText;
            ended = true;
        });
        if (round == 0) {
            ASSERT_TRUE(Eventually([&] { return Statistics().threads >= 2; }));
            EXPECT_TRUE(Answers(*Connect()));
            EXPECT_FALSE(ended);  // answered while the long one ran
        }
        runaway.join();
        EXPECT_EQ(refusal, "SQL执行错误：执行超过时限，已被停止"_gbk) << round;
    }
    EXPECT_LE(Statistics().threads, 3u);
}

}  // namespace
}  // namespace vesk::backoffice
