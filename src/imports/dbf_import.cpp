#include "imports/dbf_import.h"

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/reference_data.h"
#include "context/system_info.h"
#include "dbf/qx_dbf.h"
#include "imports/bond_property.h"
#include "imports/imported_number.h"
#include "imports/price_push.h"
#include "imports/stock_kinds.h"
#include "jsz/net_value_import.h"
#include "middleware/comm_client.h"
#include "middleware/function_requests.h"
#include "tasks/progress.h"
#include "tasks/task_kinds.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

struct ResultTexts {
    std::string allHandled;
    std::string someNotHandled;
    std::string notHandledCount;
    std::string failed;
    std::string stopped;
};

ResultTexts ImportTexts() {
    return {",数据导入成功,成功条数="_gbk, ",数据导入错误,成功条数="_gbk, ",失败条数="_gbk,
            ",数据导入失败："_gbk, ",数据导入"_gbk};
}

// One run of the import: the reader, counters, prefixes and texts live as long as this object.
class DbfImport {
  public:
    DbfImport(TTransMission& window, TMission& mission) : window_(window), mission_(mission) {}

    bool Run() {
        texts_ = ImportTexts();
        bondPrefix_ = prefixes_.Of(kInterbankExchange);
        const ImportedData data = TaskKindOf(mission_.Code()).data;
        // The window's 停止 is the operator's way to end a long import.
        ProgressWindowScope progressWindow(mission_.Name + ",数据导入中，请稍等......"_gbk,
                                           mission_.Name);
        try {
            table_.SetFileName(InterfaceFilePath(mission_.Path, TodayAsInt()));
            table_.SetReadOnly(true);
            table_.Open();
            Log(",数据导入中，请稍等......"_gbk, kLogAction);
            std::int64_t processed = 0;
            // Records another program marked deleted are no longer part of the file's data.
            std::int64_t deleted = 0;
            TProgressReporter& progress = window_.Progress();
            const ProgressCounting counting(progress, mission_.Name + ",数据导入"_gbk,
                                            table_.RecordCount());
            std::int64_t walked = 0;
            while (!table_.Eof() && !dateStop_) {
                if (!progress.Count(walked++)) {
                    // The texts say whether this run imported or processed net values.
                    Log(texts_.stopped + progress.StoppedText(), kLogAction);
                    return false;
                }
                if (table_.Deleted()) {
                    ++deleted;
                    table_.Next();
                    continue;
                }
                if (!HandleOrReject(data)) {
                    EndWhenTheBackOfficeIsLost();
                    table_.Next();
                    continue;
                }
                ++processed;
                table_.Next();
                Ui().ProcessMessages();
            }
            // A date stop leaves records unread; the deleted ones among them count nowhere either.
            for (; !table_.Eof(); table_.Next()) {
                deleted += table_.Deleted() ? 1 : 0;
            }
            const std::int64_t total = table_.RecordCount() - deleted;
            if (processed == total) {
                Log(texts_.allHandled + std::to_string(processed), kLogAction);
                return true;
            }
            Log(texts_.someNotHandled + std::to_string(processed) + texts_.notHandledCount +
                    std::to_string(total - processed),
                kLogAction);
            return false;
        } catch (const std::exception& error) {
            Log(texts_.failed + error.what(), kLogError);
            window_.ReportRunFailed();
            return false;
        }
    }

  private:
    void Log(const std::string& text, int type) { window_.AddLog(mission_.Name + text, type); }

    // A back office that answered nothing (lost, or hung past the time-out) would fail every
    // remaining record the same way, each after its own wait: the import ends as a whole.
    static void EndWhenTheBackOfficeIsLost() {
        const TCommClient& client = HostCommClient();
        if (client.ReturnCode() == -1) {
            throw Error(Trim(client.ErrorText()));
        }
    }

    void Reject(const char* message) { Log("\"" + Gbk(message) + "\"", kLogError); }

    std::string Text(const char* field) { return table_.FieldByName(field).AsString(); }
    // Numbers follow the one rule of every import; a blank integer field is 0, a blank number
    // field is no number.
    std::int32_t Integer(const char* field) { return IntegerOf(Caption(field), Text(field), 0); }
    double Number(const char* field) { return NumberOf(Caption(field), Text(field)); }
    static std::string Caption(const char* field) { return Gbk("字段") + field; }

    // A value of the record that is no number rejects the record with its line; the records
    // after it are still handled.
    bool HandleOrReject(ImportedData data) {
        try {
            return HandleRecord(data);
        } catch (const TRowError& error) {
            Log(Gbk(",第") + std::to_string(table_.RecNo()) + Gbk("条记录") + error.what(),
                kLogError);
            return false;
        }
    }

    // True when the record was handled to its end (counted); false when a check rejected it or the
    // back office refused one of its requests (the request has reported why).
    bool HandleRecord(ImportedData data) {
        switch (data) {
            case ImportedData::BondInfo:
                return BondInfo();
            case ImportedData::FundInfo:
                return FundInfo();
            case ImportedData::BondQuote:
                return BondQuote();
            case ImportedData::FundNetValue:
                return FundNetValue();
            case ImportedData::JszNetValue:
                return JszNetValue();
            case ImportedData::None:
                break;
        }
        return true;
    }

    bool BondInfo() {
        const std::string type = FirstChar(Text("ZQLX"));
        const std::string market = Trim(Text("JYSC"));
        if (market != "5" && !type.empty() && !IsOneOf(type, "3456DLS")) {
            Reject("交易市场或证券类型错误！");
            return false;
        }
        const std::string reportCode = Text("ZQDM");
        const std::string stockCode = bondPrefix_ + reportCode;
        StockCodeValues values = CommonStockValues(stockCode, reportCode, Text("ZQJC"));
        values.c_exchange_type = "3";
        values.c_stock_type = BondStockType(type);
        values.l_publish_company_id = Integer("FXRH");
        values.en_face_value = Number("ZQME");
        values.c_other_type = " ";

        // Every value of the record is read before anything is sent, so a record refused for
        // one of them leaves nothing half sent.
        BondProperty bond;
        bond.exchangeType = "3";
        bond.stockCode = stockCode;
        bond.publishDate = Integer("SSRQ");
        bond.endDate = Integer("JSRQ");
        bond.beginCalDate = Integer("QXRQ");
        bond.rateDays = Integer("JXTS");
        bond.existLimit = Number("ZQQX");
        bond.yearRate = Number("ZNLL");
        bond.payInterval = Integer("PXJG");
        bond.interest = 0;
        bond.autoCal = "1";
        const bool registered = RequestStockCode(TodayAsInt(), values);
        // The properties go in whatever the code request returned: a code that is already
        // registered is refused, yet its properties may still be missing.
        InsertBondProperty(bond);
        return registered;
    }

    bool BondQuote() {
        if (Trim(Text("JYSC")) != "5") {
            Reject("交易市场错误！");
            return false;
        }
        return PushBondQuote(window_, "3", bondPrefix_ + Text("ZQDM"), Number("ZXJ"),
                             Number("CJJE"), Number("CJSL"));
    }

    bool FundInfo() {
        const std::string issueKind = FirstChar(Text("FXFL"));
        if (Trim(Text("TGSC")) != "6" && !issueKind.empty() && !IsOneOf(issueKind, "1234")) {
            Reject("托管市场错误！");
            return false;
        }
        const std::string investKind = Text("TZFL");
        const FundKind kind = FundKindOf(issueKind, investKind);
        const std::string fundPrefix =
            prefixes_.Of(FundPrefixExchange(window_.OffExchangeFundType()), kind.moneyMarket);
        const std::string reportCode = Text("JJDM");
        StockCodeValues values =
            CommonStockValues(fundPrefix + reportCode, reportCode, Text("JJJC"));
        values.c_exchange_type = window_.OffExchangeFundType();
        values.c_stock_type = kind.stockType;
        values.l_publish_company_id = Integer("JJGS");
        values.c_other_type = FundOtherType(FirstChar(investKind));
        return RequestStockCode(GetInitDate(), values);
    }

    bool FundNetValue() {
        if (Trim(Text("JYSC")) != "6") {
            Reject("交易市场错误！");
            return false;
        }
        auto& exchanges = *HostContext().exchanges;
        const std::string exchangeType = exchanges.Property("6") == "2" ? "6" : "4";
        const std::string reportCode = Trim(Text("JJDM"));
        std::string stockCode;
        try {
            stockCode = LookupStockCode(exchangeType, reportCode);
        } catch (const StockCodeNotListed&) {
            // The fund prefix is needed only here, so it is not asked for with every record.
            stockCode =
                Trim(prefixes_.Of(FundPrefixExchange(window_.OffExchangeFundType())) + reportCode);
        }
        const std::string stockType =
            HostContext().stockCodes->StockTypeOf(stockCode, exchangeType);
        const std::int32_t date = Integer("JYRQ");
        const double netValue = Number("SCJZ");
        const std::string name = Text("JJJC");
        const std::int32_t businessDate = GetInitDate();
        if (date >= businessDate) {
            const bool current = PushFundPrice(window_, businessDate, stockCode, exchangeType,
                                               stockType, netValue, name);
            const bool previous = PushFundPrice(window_, GetLastInitDate(HostSystemInfo()),
                                                stockCode, exchangeType, stockType, netValue, name);
            return current && previous;
        }
        return PushFundPrice(window_, date, stockCode, exchangeType, stockType, netValue, name);
    }

    // A JSZ net-value record, handled by the jsz room; from then on the result lines speak of
    // processing rather than importing.
    bool JszNetValue() {
        texts_ = {",数据处理完成,更新条数="_gbk, ",数据处理,更新条数="_gbk, ",未处理条数="_gbk,
                  ",数据处理失败："_gbk, ",数据处理"_gbk};
        const NetValueOutcome outcome = netValues_.HandleRecord(table_);
        dateStop_ = outcome == NetValueOutcome::StopFile;
        return outcome == NetValueOutcome::Counted;
    }

    TTransMission& window_;
    TMission& mission_;
    TQxDBFx table_;
    ResultTexts texts_;
    std::string bondPrefix_;
    CodePrefixes prefixes_;
    TNetValueImport netValues_{window_, mission_};
    bool dateStop_ = false;  // a JSZ record of another day ends the file
};

}  // namespace

bool ImportDbfFile(TTransMission& window, TMission& mission) {
    return DbfImport(window, mission).Run();
}

}  // namespace vesk
