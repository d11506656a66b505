#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/tcp_comm_client.h"
#include "support/backoffice_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

// The vesk-backoffice program itself, started as a user starts it.
namespace vesk {
namespace {

class Program {
  public:
    explicit Program(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VESK_BACKOFFICE_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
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
    void Signal(int signal) { kill(pid_, signal); }
    // Exit status; -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

TEST(BackOfficeProgramTest, ServesTheDemoDataUntilTerminated) {
    test::TempDir dir;
    Program program(
        {"--data", dir.File("data"), "--init", "--seed", "demo", "--listen", "127.0.0.1:0"});
    const std::string line = program.ReadLine();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, std::regex("listening 127\\.0\\.0\\.1:(\\d+)\n")))
        << line;
    TcpCommClient client("127.0.0.1", static_cast<std::uint16_t>(std::stoi(match[1])));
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

}  // namespace
}  // namespace vesk
