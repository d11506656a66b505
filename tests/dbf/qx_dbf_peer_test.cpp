// Interoperability with independent DBF implementations: python3-dbf writes, python3-dbfread
// reads, and a Python process holds byte-range locks like another program would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "dbf/dbf_test_support.h"
#include "dbf/qx_dbf.h"

namespace vesk::test {
namespace {

// The Debian interpreter that has the packages; a python3 found on PATH may not.
constexpr const char* kPython = "/usr/bin/python3";

bool PeersInstalled() {
    static const bool installed =
        std::filesystem::exists(kPython) &&
        std::system((std::string(kPython) + " -c 'import dbf, dbfread' 2>/dev/null").c_str()) == 0;
    return installed;
}

class DbfPeerTest : public DbfFileTest {
  protected:
    void SetUp() override {
        if (!PeersInstalled()) {
            GTEST_SKIP() << kPython << " with the dbf and dbfread modules is not installed";
        }
    }

    // Runs `script` with `arguments`; returns its standard output (UTF-8).
    std::string RunPython(const std::string& script, const std::string& arguments) const {
        const std::string command =
            std::string(kPython) + " " + dir_.Write("peer.py", script) + " " + arguments;
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string output;
        char chunk[4096];
        while (pipe && fgets(chunk, sizeof chunk, pipe)) {
            output += chunk;
        }
        EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << script;
        return output;
    }
};

constexpr const char* kDbfreadDump = R"(
import json, sys
from dbfread import DBF
table = DBF(sys.argv[1], encoding='gbk', char_decode_errors='strict')
print(json.dumps(table.field_names, ensure_ascii=False))
print(json.dumps([list(record.values()) for record in table], ensure_ascii=False))
)";

TEST_F(DbfPeerTest, DbfreadReadsWhatWeWrite) {
    CreateTable(QuoteFields(), {{"600000", "20240614", "12.5", "1"},
                                {Gbk("中文代码"), "20240615", "-3.125", "2"},
                                {"", "", "", ""}});
    EXPECT_EQ(RunPython(kDbfreadDump, path_),
              "[\"vc_stoc1\", \"ldate2\", \"en_open3\", \"c_exch8\"]\n"
              "[[\"600000\", \"20240614\", 12.5, \"1\"], [\"中文代码\", \"20240615\", -3.125, "
              "\"2\"], [\"\", \"\", null, \"\"]]\n");
}

// Field names are GBK too, as the interface files name their columns in Chinese; a value that
// fills its field exactly and one rewritten in place must come out as written.
TEST_F(DbfPeerTest, DbfreadReadsGbkNamesAndValuesWeAppendAndRewrite) {
    CreateTable({Gbk("基金代码|C|6|0"), Gbk("基金简称|C|14|0"), Gbk("单位净值|N|10|4")},
                {{"000001", Gbk("华夏成长混合"), "1.0230"},
                 {"110022", Gbk("易方达消费"), "-0.5"},
                 {"519068", Gbk("汇添富"), "12345.6789"}});
    auto table = Opened();
    table->Go(2);
    table->Edit();
    table->FieldByName(Gbk("基金简称")).SetAsString(Gbk("易方达消费行业"));
    table->Post();
    table->Close();
    EXPECT_EQ(RunPython(kDbfreadDump, path_),
              "[\"基金代码\", \"基金简称\", \"单位净值\"]\n"
              "[[\"000001\", \"华夏成长混合\", 1.023], [\"110022\", \"易方达消费行业\", -0.5], "
              "[\"519068\", \"汇添富\", 12345.6789]]\n");
}

TEST_F(DbfPeerTest, WeReadWhatPythonDbfWritesAndAppendToIt) {
    RunPython(R"(
import dbf, sys
table = dbf.Table(sys.argv[1], 'code C(8); name C(10); price N(10,3); qty N(6,0)',
                  dbf_type='db3', codepage='cp936')
table.open(dbf.READ_WRITE)
for row in [('600000', '浦发银行', 12.5, 100), ('000001', '平安', -3.125, 0), ('X', '', 0, 42)]:
    table.append(row)
table.close()
)",
              path_);
    struct Row {
        const char* code;
        const char* name;
        double price;
        int quantity;
    };
    const Row expected[] = {
        {"600000", "浦发银行", 12.5, 100}, {"000001", "平安", -3.125, 0}, {"X", "", 0, 42}};

    auto table = Opened(/*readOnly=*/true);
    EXPECT_EQ(table->RecordCount(), 3u);
    for (const auto& row : expected) {
        ASSERT_FALSE(table->Eof());
        EXPECT_EQ(table->FieldByName("code").AsString(), row.code);
        EXPECT_EQ(table->FieldByName("Name").AsString(), Gbk(row.name));
        EXPECT_DOUBLE_EQ(table->FieldByName("PRICE").AsFloat(), row.price);
        EXPECT_EQ(table->FieldByName("qty").AsInteger(), row.quantity);
        table->Next();
    }
    EXPECT_TRUE(table->Eof());
    table->Close();

    table = Opened();
    table->Append();
    table->FieldByName("code").SetAsString("NEW");
    table->FieldByName("name").SetAsString(Gbk("新增"));
    table->FieldByName("price").SetAsString("7.250");
    table->FieldByName("qty").SetAsString("5");
    table->Post();
    table->Close();
    const std::string dump = RunPython(kDbfreadDump, path_);
    EXPECT_NE(dump.find("[\"X\", \"\", 0.0, 42], [\"NEW\", \"新增\", 7.25, 5]]"), std::string::npos)
        << dump;
}

// A Python process takes a POSIX lock in the lock region, as another program sharing the file
// would while it writes; our table gives up with the lock error until that process lets go.
TEST_F(DbfPeerTest, ALockHeldByAnotherProcessMakesTheTableWait) {
    CreateTable(QuoteFields(), {{"A"}});
    auto table = Opened(/*readOnly=*/true);
    const std::string marker = dir_.File("locked");
    const std::string script = dir_.Write("hold.py", R"(
import fcntl, sys
f = open(sys.argv[1], 'r+b')
fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x40000000)
open(sys.argv[2], 'w').close()
sys.stdin.read()
)");
    FILE* holder =
        popen((std::string(kPython) + " " + script + " " + path_ + " " + marker).c_str(), "w");
    ASSERT_NE(holder, nullptr);
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the other process never took its lock";

    table->SetLockTimeout(30);
    EXPECT_EQ(ErrorOf([&] { table->Go(1); }), path_ + "加锁失败");
    pclose(holder);  // end of input: the process exits and its lock goes with it
    table->Go(1);
    EXPECT_EQ(table->Fields(0).AsString(), "A");
}

}  // namespace
}  // namespace vesk::test
