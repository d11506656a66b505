#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/raw_frames.h"
#include "common/text.h"
#include "platform/tcp_comm_client.h"
#include "support/backoffice_fixture.h"
#include "support/raw_tcp.h"
#include "support/temp_dir.h"

// The vesk-backoffice program itself, started as a user starts it.
namespace vesk {
namespace {

class Program {
  public:
    // Starts the program with `arguments`, a limit of open files (0: the test's own) and its
    // standard error going to `errorFile` (empty: the test's own).
    explicit Program(std::vector<std::string> arguments, rlim_t fileLimit = 0,
                     const std::string& errorFile = {}) {
        arguments.insert(arguments.begin(), VESK_BACKOFFICE_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        const int errorFd =
            errorFile.empty()
                ? -1
                : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Between fork and exec the child calls only what is safe in a copy of a threaded process.
        pid_ = fork();
        if (pid_ == 0) {
            const rlimit limit{fileLimit, fileLimit};
            if (fileLimit != 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                _exit(126);
            }
            dup2(pipeEnds[1], STDOUT_FILENO);
            if (errorFd >= 0) {
                dup2(errorFd, STDERR_FILENO);
            }
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        EXPECT_GT(pid_, 0);
        if (errorFd >= 0) {
            close(errorFd);
        }
        close(pipeEnds[1]);
        output_ = fdopen(pipeEnds[0], "r");
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        fclose(output_);
    }
    // The next line of standard output; "" at its end.
    std::string ReadLine() {
        char line[512];
        return fgets(line, sizeof line, output_) ? std::string(line) : std::string();
    }
    // The port of the "listening ADDRESS:PORT" line; 0 when the first line is not that.
    std::uint16_t ListeningPort() {
        const std::string line = ReadLine();
        std::smatch match;
        if (!std::regex_match(line, match, std::regex("listening 127\\.0\\.0\\.1:(\\d+)\n"))) {
            ADD_FAILURE() << line;
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoi(match[1]));
    }
    void Signal(int signal) { kill(pid_, signal); }
    // Exit status; -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Seconds its threads have been running or ready to run, from the scheduler's counts: a
    // thread that spins is never waiting for an event, however busy the machine is.
    double RunnableSeconds() const {
        double seconds = 0;
        const std::filesystem::path tasks = fmt::format("/proc/{}/task", pid_);
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream schedstat(task.path() / "schedstat");
            double running = 0;
            double waiting = 0;
            if (schedstat >> running >> waiting) {
                seconds += (running + waiting) / 1e9;
            }
        }
        return seconds;
    }

  private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

TEST(BackOfficeProgramTest, ServesTheDemoDataUntilTerminated) {
    test::TempDir dir;
    Program program(
        {"--data", dir.File("data"), "--init", "--seed", "demo", "--listen", "127.0.0.1:0"});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    TcpCommClient client("127.0.0.1", port);
    auto outcome = test::ExchangeSql(
        client,
        "select vc_caption from derezuze2..dictionary where l_key = 100101 and c_value = 'A'");
    ASSERT_EQ(outcome.returnCode, 0) << Utf8(outcome.errorText);
    EXPECT_EQ(outcome.Rows().FieldByName("vc_caption").GetAsString(), "中证指数权重"_gbk);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
}

TEST(BackOfficeProgramTest, AFolderWithoutDatabasesIsAStartFailure) {
    test::TempDir dir;
    Program program({"--data", dir.File("none"), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(program.ReadLine(), "");
    EXPECT_EQ(program.Wait(), 1);
}

const char* kCaptionSql =
    "select vc_caption from derezuze2..dictionary where l_key = 100101 and c_value = 'A'";

// The lines of a UTF-8 file that contain `text`.
int LinesWith(const std::string& file, const std::string& text) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

std::vector<std::unique_ptr<test::RawConnection>> ConnectSilently(std::uint16_t port, int count) {
    std::vector<std::unique_ptr<test::RawConnection>> connections;
    for (int i = 0; i < count; ++i) {
        connections.push_back(std::make_unique<test::RawConnection>("127.0.0.1", port));
    }
    return connections;
}

// With 64 open files the default limit is 32 connections: a hundred clients that connect and
// say nothing push out the ones idle longest, and a new client is answered.
TEST(BackOfficeProgramTest, AtItsConnectionLimitTheLongestIdleMakeRoomForNewClients) {
    test::TempDir dir;
    Program program(
        {"--data", dir.File("data"), "--init", "--seed", "demo", "--listen", "127.0.0.1:0"}, 64,
        dir.File("errors"));
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    auto idle = ConnectSilently(port, 100);
    TcpCommClient client("127.0.0.1", port);
    auto outcome = test::ExchangeSql(client, kCaptionSql);
    EXPECT_EQ(outcome.returnCode, 0) << Utf8(outcome.errorText);
    EXPECT_TRUE(idle.front()->ClosedByPeer(20));
    EXPECT_EQ(test::ExchangeRaw(*idle.back(), kCaptionSql).returnCode, 0);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(LinesWith(dir.File("errors"), "连接数已达上限32"), 1);
}

// With 64 open files and room for 1,000 connections, the clients use the descriptors up. The
// server then waits for one to be free, logging it once, rather than spinning on the waiting
// client; a request that needs a file it cannot open says why; and when clients leave, the
// waiting ones are served.
TEST(BackOfficeProgramTest, OutOfDescriptorsItWaitsWithoutSpinningAndSaysWhy) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitisers' runtime opens a pipe to check memory before it reports a virtual call; with
    // no descriptor left it takes every such call for a fault. The optimised build runs this.
    GTEST_SKIP() << "needs descriptors the sanitisers' runtime would take";
#endif
    test::TempDir dir;
    const std::string errors = dir.File("errors");
    Program program({"--data", dir.File("data"), "--init", "--seed", "demo", "--listen",
                     "127.0.0.1:0", "--max-connections", "1000"},
                    64, errors);
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(port, 0);
    auto clients = ConnectSilently(port, 100);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (LinesWith(errors, "打开的文件数已达上限") == 0 &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(LinesWith(errors, "打开的文件数已达上限"), 1);

    // A second in which an acceptor that retried at once would never wait for anything: its
    // threads would be running or ready to run all along, however busy the machine.
    const double before = program.RunnableSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double window =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(program.RunnableSeconds() - before, window / 2);

    const test::RawAnswer refused = test::ExchangeRaw(*clients.front(), kCaptionSql);
    EXPECT_EQ(refused.returnCode, 1);
    EXPECT_NE(Utf8(refused.errorInfo).find("Too many open files"), std::string::npos)
        << Utf8(refused.errorInfo);

    clients.resize(10);
    TcpCommClient client("127.0.0.1", port);
    auto outcome = test::ExchangeSql(client, kCaptionSql);
    EXPECT_EQ(outcome.returnCode, 0) << Utf8(outcome.errorText);
    EXPECT_EQ(test::ExchangeRaw(*clients.front(), kCaptionSql).returnCode, 0);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(LinesWith(errors, "打开的文件数已达上限"), 1);
}

}  // namespace
}  // namespace vesk
