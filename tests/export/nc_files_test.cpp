#include "export/nc_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "export/nc_fields.h"
#include "middleware/packet.h"
#include "support/error_text.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

using test::ErrorOf;

constexpr int kDay = 20261211;

// One value of a text file's column and the exact item the file must hold for it.
struct ItemCase {
    const char* column;
    PacketValue value;
    std::string item;
};

PacketValue Shortest(double value) {
    return PacketFloat{value, kShortestPrecision};
}

// An answer of `columns` as the client holds it after the exchange: encoded and decoded again.
// Every row is empty text but for the values given.
TUnpack Answer(const StringList& columns,
               const std::vector<std::vector<std::pair<std::string, PacketValue>>>& rows) {
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    section.SetRange(static_cast<int>(columns.size()), static_cast<int>(rows.size()));
    for (const std::string& column : columns) {
        section.AddField(column);
    }
    for (const auto& row : rows) {
        for (const std::string& column : columns) {
            PacketValue value = std::string();
            for (const auto& [name, given] : row) {
                if (name == column) {
                    value = given;
                }
            }
            section.AddValue(std::move(value));
        }
    }
    TUnpack answer;
    const std::string& bytes = pack.EncodedBytes();
    answer.Open(bytes.data(), static_cast<int>(bytes.size()));
    return answer;
}

std::string Header(const StringList& columns) {
    std::string header;
    for (const std::string& column : columns) {
        header += column + ",";
    }
    return header + "\r\n";
}

// The line of a row whose items are all empty but for `items` (by column).
std::string Line(const StringList& columns,
                 const std::vector<std::pair<std::string, std::string>>& items) {
    std::string line;
    for (const std::string& column : columns) {
        for (const auto& [name, item] : items) {
            if (name == column) {
                line += item;
            }
        }
        line += ",";
    }
    return line + "\r\n";
}

// Each case is one row of table 53, whose bill_code is a key of the day and the value filled with
// zeros to 12 characters; an empty key is the day and 12 zeros.
TEST(NcTextFileTest, WritesEveryKindOfValueByteForByte) {
    const std::string emptyKey = "20261211000000000000";
    const std::vector<ItemCase> cases = {
        {"pk_corp", std::string("1001"), "1001"},
        {"pk_corp", std::string(), ""},
        {"pk_corp", "18国开10"_gbk, "18国开10"_gbk},
        {"pk_corp", std::string("1001,1002"), "\"1001,1002\""},
        {"pk_corp", std::string("say \"hi\""), "\"say \"\"hi\"\"\""},
        {"pk_corp", std::string("a\r\nb"), "\"a\r\nb\""},
        {"pk_corp", std::string("\""), "\"\"\"\""},
        {"pk_corp", std::string("12345,7"), "\"12345,7\""},
        {"pk_corp", std::string("abcdefgh\"jklmnop"), "\"abcdefgh\"\"jklmnop\""},
        {"pk_corp", std::string("abcdefghi,klmnopqrstuvwxyz"), "\"abcdefghi,klmnopqrstuvwxyz\""},
        {"pk_corp", "18 国开 10 (+-*/)"_gbk, "18 国开 10 (+-*/)"_gbk},
        {"trade_sum", std::int32_t{0}, "0"},
        {"trade_sum", std::int32_t{-250}, "-250"},
        {"trade_sum", std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {"trade_sum", 'Y', "Y"},
        {"trade_sum", ',', "\",\""},
        {"trade_sum", Shortest(1012300.5), "1012300.5"},
        {"trade_sum", Shortest(-12.34), "-12.34"},
        {"trade_sum", Shortest(0.1 + 0.2), "0.30000000000000004"},
        {"trade_sum", Shortest(-0.0), "0"},
        {"trade_sum", Shortest(5.0), "5"},
        {"trade_sum", Shortest(1.5e-7), "0.00000015"},
        {"trade_sum", Shortest(1e21), "1000000000000000000000"},
        {"trade_sum", PacketFloat{2.5, 2}, "2.50"},
        {"trade_sum", PacketFloat{-0.004, 2}, "0.00"},
        {"trade_sum", PacketFloat{-1234.5678, 0}, "-1235"},
        {"bill_code", std::string("301"), "20261211000000000301"},
        {"bill_code", std::int32_t{-7}, "202612110000000000-7"},
        {"bill_code", Shortest(-5.5), "2026121100000000-5.5"},
        {"bill_code", std::string("A,B"), "\"20261211000000000A,B\""},
        {"bill_code", std::string("1234567890123"), "202612111234567890123"},
    };
    const StringList columns = NcColumnNames("53");
    std::vector<std::vector<std::pair<std::string, PacketValue>>> rows;
    std::string expected = Header(columns);
    for (const ItemCase& c : cases) {
        rows.push_back({{c.column, c.value}});
        std::vector<std::pair<std::string, std::string>> items = {{"bill_code", emptyKey}};
        items.emplace_back(c.column, c.item);
        if (std::string(c.column) == "bill_code") {
            items.erase(items.begin());
        }
        expected += Line(columns, items);
    }
    TUnpack answer = Answer(columns, rows);
    test::TempDir dir;
    WriteNcTextFile(dir.File("income.txt"), '3', kDay, answer.GetSection(0));
    EXPECT_EQ(dir.Read("income.txt"), expected);
}

// The running bill code of table 51, around values that need quotes and values far longer than
// any line, over enough rows that the file is written in many pieces.
TEST(NcTextFileTest, LongFilesAndLongValuesKeepEveryByte) {
    const StringList columns = NcColumnNames("51");
    const std::string longText = std::string(700000, 'x') + "\"" + std::string(700000, 'y');
    std::vector<std::vector<std::pair<std::string, PacketValue>>> rows;
    std::string expected = Header(columns);
    for (int i = 1; i <= 20000; ++i) {
        const std::string number = std::to_string(i);
        const std::string counter = std::string(10 - number.size(), '0') + number;
        if (i == 3) {
            rows.push_back({{"bill_code", std::string("Z,Q")}, {"vdef5", longText}});
            expected += Line(columns, {{"bill_code", "\"Z,Q20261211" + counter + "\""},
                                       {"vdef5", "\"" + std::string(700000, 'x') + "\"\"" +
                                                     std::string(700000, 'y') + "\""}});
        } else {
            rows.push_back({{"bill_code", std::string("ZQ")},
                            {"pk_selfstrade", "S" + number},
                            {"bargain_num", std::int32_t{i}},
                            {"operator", "柜员"_gbk}});
            expected += Line(columns, {{"pk_selfstrade", "S" + number},
                                       {"bill_code", "ZQ20261211" + counter},
                                       {"bargain_num", number},
                                       {"operator", "柜员"_gbk}});
        }
    }
    TUnpack answer = Answer(columns, rows);
    test::TempDir dir;
    WriteNcTextFile(dir.File("trade.txt"), '1', kDay, answer.GetSection(0));
    EXPECT_TRUE(dir.Read("trade.txt") == expected) << "the file differs from the expected bytes";
}

// `count` rows of table 51 whose values start with `tag`, so that two answers differ everywhere.
TUnpack Trades(const std::string& tag, int count) {
    std::vector<std::vector<std::pair<std::string, PacketValue>>> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back({{"pk_selfstrade", tag + std::to_string(i)},
                        {"pk_securitiesname", tag + "国开"_gbk},
                        {"bargain_sum", Shortest(1000.25 + i)}});
    }
    return Answer(NcColumnNames("51"), rows);
}

// A runner and the host window exporting the same day into one folder: each run leaves the
// whole file of one of them, never a mixture or a file of zeros.
TEST(NcFileSaveTest, TwoExportsOfOneFileAtOnceLeaveOneWholeFile) {
    test::TempDir dir;
    TUnpack first = Trades("runner", 20000);
    TUnpack second = Trades("window", 12000);
    WriteNcTextFile(dir.File("first.txt"), '1', kDay, first.GetSection(0));
    WriteNcTextFile(dir.File("second.txt"), '1', kDay, second.GetSection(0));
    std::atomic<int> failures = 0;
    const auto exporter = [&](TUnpack& answer) {
        for (int i = 0; i < 10; ++i) {
            failures += ErrorOf([&] {
                            WriteNcTextFile(dir.File("trade.txt"), '1', kDay, answer.GetSection(0));
                        }) != "(no error)";
        }
    };
    std::thread one(exporter, std::ref(first));
    std::thread two(exporter, std::ref(second));
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    const std::string written = dir.Read("trade.txt");
    EXPECT_TRUE(written == dir.Read("first.txt") || written == dir.Read("second.txt"))
        << "a mixture of " << written.size() << " bytes";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"first.txt", "second.txt", "trade.txt"}));
}

// A read-only target stays with each file kind's own text, and a file cut short by a full disk
// names the target, not the temporary file: neither leaves anything behind.
TEST(NcFileSaveTest, AFileThatCannotBeWrittenOrReplacedLeavesTheTargetAsItWas) {
    struct Case {
        const char* name;
        bool readOnly;
        std::function<void(const std::string&, TUnpackSection&)> write;
        std::string before;  // the message in UTF-8: before + the target's path + after
        std::string after;
    };
    const auto text = [](const std::string& path, TUnpackSection& rows) {
        WriteNcTextFile(path, '1', kDay, rows);
    };
    const auto dbf = [](const std::string& path, TUnpackSection& rows) {
        WriteNcDbfFile(path, '6', rows);
    };
    const std::vector<Case> cases = {
        {"trade.txt", true, text, "", "写入失败 (Permission denied)"},
        {"price.dbf", true, dbf,
         "预创建的DBF文件已存在，并在删除时失败，请检查。文件名:", " (Permission denied)"},
        {"trade.txt", false, text, "", "写入失败 (File too large)"},
        {"price.dbf", false, dbf, "", "写入失败"},  // the DBF class's own text
    };
    TUnpack trades = Trades("S", 20000);
    std::vector<std::vector<std::pair<std::string, PacketValue>>> priceRows(
        20000, {{"vc_stoc1", std::string("600000")}, {"en_open3", Shortest(10.5)}});
    TUnpack prices = Answer(NcColumnNames("56"), priceRows);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.readOnly ? " read-only" : " on a full disk"));
        test::TempDir dir;
        const std::string path = dir.Write(c.name, "yesterday's file");
        TUnpackSection& rows =
            std::string(c.name) == "trade.txt" ? trades.GetSection(0) : prices.GetSection(0);
        std::string error;
        if (c.readOnly) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
            error = ErrorOf([&] { c.write(path, rows); });
        } else {
            test::FileSizeLimit limit(64 << 10);
            error = ErrorOf([&] { c.write(path, rows); });
        }
        EXPECT_EQ(error, c.before + path + c.after);
        EXPECT_EQ(dir.Read(c.name), "yesterday's file");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name});
    }
}

TEST(NcFileSaveTest, ATargetThatCannotExistIsAFailureToCreateIt) {
    test::TempDir dir;
    const std::string path = dir.File(std::string(300, 'p') + ".dbf");
    TUnpack prices = Answer(NcColumnNames("56"), {{{"vc_stoc1", std::string("600000")}}});
    EXPECT_EQ(ErrorOf([&] { WriteNcDbfFile(path, '6', prices.GetSection(0)); }),
              path + "创建失败 (File name too long)");
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace vesk
