/*
 * Tests the middleware requests against a scripted client that answers every request through the
 * test's lambda and records it. The tests cover TFuncBase's error text and return code, TFunc3098
 * batches built from TPushRecord pages, and the report modes that decide whether a failure is
 * silent, shown in a box or thrown. They also cover BatchLock keeping a second batch waiting while
 * a dialog is open, TFunc6293, the single-record helpers, LookupStockCode and FillAssetGroupList.
 */
#include "middleware/function_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "context/reference_data.h"
#include "support/host_fixture.h"

namespace vesk {
namespace {

using test::HostFixture;
using test::Rows;
using test::ScriptedClient;

struct RefusalCase {
    const char* errorInfo;
    const char* expected;
};

TEST(FuncBaseTest, WrapsRefusalsWithTheFunctionAndTheCode) {
    // The code is added as "[5" before the info, except when the info already starts with "[".
    // Then only the function number comes first, so "[99]已有前缀" is kept as it is.
    const RefusalCase cases[] = {
        {"余额不足", "执行7814错[5余额不足"},
        {"[99]已有前缀", "执行7814错[99]已有前缀"},
        {"", "执行7814错[5"},
    };
    for (const auto& c : cases) {
        const std::string info = Gbk(c.errorInfo);
        // A new fixture per case, so Requests()[0] is always this case's request.
        HostFixture host{[&](const auto&) { return ScriptedClient::Refusal(5, info); }};
        TFuncBase request;
        request.FunctionNo = 7814;
        auto& section = request.Request->GetSection(0);
        section.SetRange(1, 1);
        section.AddField("version");
        section.AddValue(std::int32_t{1});
        EXPECT_FALSE(request.Execute());
        EXPECT_EQ(request.ErrorText, Gbk(c.expected));
        EXPECT_EQ(request.ReturnCode, 5);
        EXPECT_TRUE(host.client.Requests()[0].longForm);
        EXPECT_EQ(host.client.Requests()[0].routing, 7);  // the context's routing number
    }
}

// No FunctionNo is set, so the text names 6900; an unreachable client gives -1 and its own text
// after the function.
TEST(FuncBaseTest, CommunicationFailureBecomesFalseWithTheClientsText) {
    HostFixture host{
        [](const auto&) { return ScriptedClient::Unreachable(Gbk("等待中间件应答超时")); }};
    TFuncBase request;
    auto& section = request.Request->GetSection(0);
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue("select 1");
    EXPECT_FALSE(request.Execute());
    EXPECT_EQ(request.ErrorText, Gbk("执行6900错等待中间件应答超时"));
    EXPECT_EQ(request.ReturnCode, -1);
}

std::unique_ptr<TFunc3098> FilledBatch(char reportMode) {
    auto batch = std::make_unique<TFunc3098>();
    batch->ReportMode = reportMode;
    // A page for 11 columns, filled with two records and then handed to the batch.
    auto record = TPushRecord::ForHost(11);
    EXPECT_EQ(record.AddRecord(std::vector<std::string>(11, "a")).kind, TAddOutcome::Added);
    EXPECT_EQ(record.AddRecord(std::vector<std::string>(11, "b")).kind, TAddOutcome::Added);
    batch->SetRecord(record);
    return batch;
}

TEST(BatchTest, SendsOneRowWhoseColumnsHoldEveryRecordAndCollectsResults) {
    HostFixture host{[](const auto&) {
        return ScriptedClient::Success(
            Rows{{"l_record_count", "error_info"},
                 {{std::int32_t{1}, std::string()}, {std::int32_t{2}, Gbk("证券代码重复")}}});
    }};
    auto batch = FilledBatch(kReportAll);
    EXPECT_EQ(batch->Execute(), 0);
    const auto& sent = host.client.Requests()[0];
    // 18 fields: the 11 record columns plus 7 others, the first record column at index 6. Each
    // column carries every record's value followed by '|'.
    ASSERT_EQ(sent.fields.size(), 18u);
    EXPECT_EQ(sent.fields[6], "vc_vc_stock_code");
    EXPECT_EQ(sent.Text("vc_vc_stock_code"), "a|b|");
    EXPECT_EQ(sent.Text("l_record_count"), "2");
    EXPECT_EQ(sent.Text("version"), "2");
    ASSERT_EQ(batch->Results.size(), 2u);
    EXPECT_EQ(batch->Results[1].error_info, Gbk("证券代码重复"));
    EXPECT_TRUE(batch->ErrorText.empty());
}

TEST(BatchTest, EmptyAnswerLeavesResultsEmpty) {
    HostFixture host{[](const auto&) {
        return ScriptedClient::Success(Rows{{"l_record_count", "error_info"}, {}});
    }};
    auto batch = FilledBatch(kReportAll);
    EXPECT_EQ(batch->Execute(), 0);
    EXPECT_TRUE(batch->Results.empty());
}

TEST(BatchTest, ReportModeDecidesWhoHearsOfAFailure) {
    struct Case {
        char mode;
        ScriptedClient::Answer answer;
        int expectedCode;
        size_t boxes;
    };
    // Cases: kReportNone shows nothing, kReportCommunication shows only unreachable failures, and
    // kReportAll also shows refusals. An unreachable text has its blanks trimmed.
    const Case cases[] = {
        {kReportNone, ScriptedClient::Unreachable("down"), -1, 0},
        {kReportCommunication, ScriptedClient::Unreachable(" down "), -1, 1},
        {kReportCommunication, ScriptedClient::Refusal(4, "bad", 17), 4, 0},
        {kReportAll, ScriptedClient::Refusal(4, "bad", 17), 4, 1},
    };
    for (const auto& c : cases) {
        HostFixture host{[&](const auto&) { return c.answer; }};
        auto batch = FilledBatch(c.mode);
        EXPECT_EQ(batch->Execute(), c.expectedCode) << c.mode;
        EXPECT_EQ(host.ui.Boxes().size(), c.boxes) << c.mode;
        if (c.answer.returnCode == -1) {
            EXPECT_EQ(batch->ErrorText, "down");
        } else {
            EXPECT_TRUE(batch->ErrorText.empty());
        }
        if (c.boxes == 1 && c.answer.returnCode == 4) {
            // Batch boxes separate the number and the text with "\n\r"; TFunc6293's thrown text
            // uses "\r\n".
            EXPECT_EQ(host.ui.Boxes()[0].text, Gbk("错误号:17\n\r错误信息:bad"));
        }
    }
}

TEST(BatchTest, ASecondBatchWaitsUntilTheFirstHasClosedItsDialog) {
    std::mutex eventsLock;
    std::vector<std::string> events;
    auto record = [&](std::string event) {
        std::lock_guard<std::mutex> hold(eventsLock);
        events.push_back(std::move(event));
    };
    std::atomic<int> sent{0};
    HostFixture host{[&](const auto&) {
        // The first batch is refused, so it shows a box; the second is stored.
        const int number = ++sent;
        record("send " + std::to_string(number));
        return number == 1 ? ScriptedClient::Refusal(4, "bad", 17) : ScriptedClient::Success();
    }};
    std::thread second;
    bool lockFreeDuringDialog = true;
    // Runs while the first batch's error box is open: it starts the second batch and checks from a
    // third thread whether BatchLock is free.
    host.ui.EchoTo([&](const HeadlessUi::Box&) {
        record("dialog open");
        second = std::thread([] { FilledBatch(kReportNone)->Execute(); });
        // Another thread cannot take the lock while the dialog is open, so the second batch,
        // started now, can only be sent after it.
        std::thread([&] {
            if (BatchLock().try_lock()) {
                BatchLock().unlock();
            } else {
                lockFreeDuringDialog = false;
            }
        }).join();
        record("dialog closed");
    });
    // Returns only after the dialog has closed; the second thread may still be waiting to send.
    EXPECT_EQ(FilledBatch(kReportAll)->Execute(), 4);
    second.join();
    EXPECT_FALSE(lockFreeDuringDialog);
    EXPECT_EQ(events,
              (std::vector<std::string>{"send 1", "dialog open", "dialog closed", "send 2"}));
}

TEST(BatchTest, AddRecordKeepsEveryColumnWithinTheLimit) {
    HostFixture host{[](const auto&) { return ScriptedClient::Success(); }};
    auto record = TPushRecord::ForHost(2);
    // Each value takes one extra character for its '|'. Two halves plus two separators go past
    // kBatchColumnLimit, while one half fits.
    const std::string half(kBatchColumnLimit / 2, 'x');
    EXPECT_EQ(record.AddRecord({half, "1"}).kind, TAddOutcome::Added);
    // Would cross the limit: left for the next page.
    EXPECT_EQ(record.AddRecord({half, "2"}).kind, TAddOutcome::PageFull);
    EXPECT_EQ(record.l_record_count, 1);
    EXPECT_EQ(record.columns[1], "1|");
    // A record with fewer values than the page's columns throws instead of returning an outcome.
    EXPECT_THROW(record.AddRecord({"only one"}), Error);
}

TEST(BatchTest, ARecordNoPageCanCarryIsRefusedAloneAndThePageGoesOn) {
    HostFixture host{[](const auto&) { return ScriptedClient::Success(); }};
    auto record = TPushRecord::ForHost(2);
    ASSERT_EQ(record.AddRecord({"IB1", "a"}).kind, TAddOutcome::Added);
    struct Case {
        std::vector<std::string> values;
        const char* refusal;
    };
    const Case cases[] = {
        {{"IB2", "a|b"}, "第2列的值[a|b]含有分隔符|"},
        {{std::string(kBatchColumnLimit, 'x'), "c"}, "第1列的值超过7999个字符"},
    };
    for (const auto& c : cases) {
        const TAddOutcome outcome = record.AddRecord(c.values);
        EXPECT_EQ(outcome.kind, TAddOutcome::Refused);
        EXPECT_EQ(outcome.refusal, Gbk(c.refusal));
    }
    // An over-long value is refused even on an empty page: a caller that pages on PageFull
    // would otherwise send empty pages for ever.
    auto empty = TPushRecord::ForHost(1);
    EXPECT_EQ(empty.AddRecord({std::string(kBatchColumnLimit, 'x')}).kind, TAddOutcome::Refused);
    EXPECT_EQ(empty.AddRecord({std::string(kBatchColumnLimit - 1, 'x')}).kind, TAddOutcome::Added);

    // 纜 is C0 7C in GBK: its second byte has the separator's value but is no separator.
    ASSERT_EQ(record.AddRecord({"IB3", "纜"_gbk}).kind, TAddOutcome::Added);
    // Refused records add nothing, so IB3 follows IB1 directly.
    EXPECT_EQ(record.l_record_count, 2);
    EXPECT_EQ(record.columns[0], "IB1|IB3|");
    EXPECT_EQ(record.columns[1], "a|"_gbk + "纜|"_gbk);
}

TEST(Func6293Test, ReportModesAndRefusals) {
    {
        HostFixture host{[](const auto&) { return ScriptedClient::Refusal(8, "no", 3); }};
        // Default mode returns a refusal's code, and the request has 13 fields.
        TFunc6293 request;  // mode "1": a refusal comes back as its code
        EXPECT_EQ(request.Execute(), 8);
        EXPECT_EQ(host.client.Requests()[0].fields.size(), 13u);
        request.ReportMode = kReportAll;
        try {
            TFunc6293 strict;
            strict.ReportMode = kReportAll;
            strict.Execute();
            FAIL() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), Gbk("错误号:3\r\n错误信息:no"));
        }
    }
    {
        HostFixture host{[](const auto&) { return ScriptedClient::Unreachable(" gone "); }};
        TFunc6293 quiet;
        quiet.ReportMode = kReportNone;
        EXPECT_EQ(quiet.Execute(), -1);
        TFunc6293 loud;
        // Default mode throws on an unreachable client, though it returns a refusal's code.
        EXPECT_THROW(loud.Execute(), Error);
    }
}

TEST(SingleRecordTest, FailuresAreShownAndGiveFalse) {
    HostFixture host{[](const ScriptedClient::Request& request) {
        return request.function == 6121 ? ScriptedClient::Refusal(1, Gbk("证券代码不存在"))
                                        : ScriptedClient::Success();
    }};
    StockCodeValues values;
    values.vc_stock_code = "F001";
    values.en_last_price = 1.5;
    values.en_face_value = 100;
    // Sent short-form with the host's branch as routing. Numbers are written in their shortest
    // form, and fields never set go out as "0".
    EXPECT_TRUE(RequestStockCode(20261212, values));
    const auto& sent = host.client.Requests()[0];
    EXPECT_EQ(sent.fields.size(), 32u);
    EXPECT_FALSE(sent.longForm);
    EXPECT_EQ(sent.routing, 3);  // the host's branch number
    EXPECT_EQ(sent.Text("en_last_price"), "1.5");
    EXPECT_EQ(sent.Text("en_face_value"), "100");
    EXPECT_EQ(sent.Text("en_income"), "0");

    // 6121 is refused: the helper returns false and shows only the back office's text in an error
    // box.
    EXPECT_FALSE(RequestShareCapital("X", "1", 10, 5));
    EXPECT_EQ(host.client.Requests()[1].fields.size(), 12u);
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].kind, MessageKind::Error);
    EXPECT_EQ(host.ui.Boxes()[0].text, Gbk("证券代码不存在"));
}

TEST(LookupStockCodeTest, GivesTheFirstCodeTrimmedOrRaises) {
    HostFixture host{[](const ScriptedClient::Request& request) {
        if (request.Sql().find("'9'") != std::string::npos) {
            return ScriptedClient::Unreachable(Gbk("与中间件的连接已断开"));
        }
        if (request.Sql().find("vc_report_code") != std::string::npos) {
            return ScriptedClient::Success(Rows{{"vc_stock_code"}, {}});
        }
        return ScriptedClient::Success(
            Rows{{"vc_stock_code"}, {{std::string(" IB001  ")}, {std::string("IB002")}}});
    }};
    // An empty code asks for every code of the exchange and returns the first one trimmed.
    EXPECT_EQ(LookupStockCode("3", ""), "IB001");
    EXPECT_EQ(host.client.SqlSent()[0],
              "select vc_stock_code from derezuze2..stockcodes where c_exchange_type = '3'");
    try {
        // A given code adds vc_report_code to the query; an empty answer raises
        // StockCodeNotListed.
        LookupStockCode("3", "001");
        FAIL() << "no error";
    } catch (const StockCodeNotListed& error) {
        EXPECT_EQ(error.what(), Gbk("证券代码[001]不存在"));
    }
    try {
        // A communication failure is a plain Error, and no lookup failure shows a box.
        LookupStockCode("9", "");
        FAIL() << "no error";
    } catch (const StockCodeNotListed&) {
        FAIL() << "a failed request is no missing code";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), Gbk("执行6900错与中间件的连接已断开"));
    }
    EXPECT_TRUE(host.ui.Boxes().empty());
}

TEST(RefusalWithoutErrorNoTest, TakesTheReturnCodeAsTheNumberAndKeepsTheText) {
    HostFixture host{[](const auto&) {
        // A refusal with return code 4 and no error number: code 4 stands in as the error number
        // in both the box and the thrown text.
        return ScriptedClient::Answer{4, Rows{{"error_info"}, {{Gbk("额度不足")}}}, {}};
    }};
    auto batch = FilledBatch(kReportAll);
    EXPECT_EQ(batch->Execute(), 4);
    ASSERT_EQ(host.ui.Boxes().size(), 1u);
    EXPECT_EQ(host.ui.Boxes()[0].text, Gbk("错误号:4\n\r错误信息:额度不足"));
    TFunc6293 strict;
    strict.ReportMode = kReportAll;
    try {
        strict.Execute();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), Gbk("错误号:4\r\n错误信息:额度不足"));
    }
}

TEST(AssetGroupListTest, ClearsOnlyAfterSuccess) {
    bool fail = false;
    HostFixture host{[&](const auto&) {
        return fail ? ScriptedClient::Refusal(1, "no")
                    : ScriptedClient::Success(Rows{{"l_assetgroup_id", "vc_assetgroup_name"},
                                                   {{std::int32_t{1}, Gbk("组合一")}}});
    }};
    StringList list{"old"};
    // The old contents are replaced by "id|name" lines from 5190.
    FillAssetGroupList(list, '|');
    EXPECT_EQ(list, (StringList{"1|" + Gbk("组合一")}));
    EXPECT_EQ(host.client.Requests()[0].function, 5190);
    fail = true;
    // On failure the function throws before clearing, so the earlier list is kept.
    EXPECT_THROW(FillAssetGroupList(list, '|'), Error);
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace vesk
