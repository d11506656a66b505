/*
 * Runs one Excel import for a task. ImportExcelFile builds an ExcelImport, whose Run opens the
 * workbook, picks one of four row handlers by the task kind, and ends with the summary line and
 * closing the workbook, also when RunKind throws. RunKind loads the kind's template, sets the code
 * prefix that handler needs and passes the handler to Rows. Rows walks the keyed rows through the
 * ExcelRowReader, counts each row as sent or failed, and stops when the operator stops the import
 * or an error arises outside the row. Each handler checks its market column, reads its values, and
 * then sends one or two requests.
 */
#include "imports/excel_import.h"

#include <limits>
#include <string_view>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/reference_data.h"
#include "context/system_info.h"
#include "imports/bond_property.h"
#include "imports/excel_rows.h"
#include "imports/excel_templates.h"
#include "imports/imported_number.h"
#include "imports/price_push.h"
#include "imports/stock_kinds.h"
#include "middleware/function_requests.h"
#include "tasks/progress.h"
#include "tasks/task_kinds.h"
#include "tasks/trans_mission.h"
#include "xls/excel_workbook.h"

namespace vesk {
namespace {

// The fund net-value row's report code is cut to this many characters before the lookup, and the
// fallback code is built from the same cut text.
constexpr std::size_t kLookupCodeLimit = 255;

// Sent counts as a success. Failed (a request returned false) and Rejected (the row was refused
// before any request) both count as failed, and only Rejected skips the message pump.
enum class RowResult { Sent, Failed, Rejected };

// One run of the import: the workbook, its row reader, counters and prefixes live as long as this.
class ExcelImport {
  public:
    ExcelImport(TTransMission& window, TMission& mission) : window_(window), mission_(mission) {}

    // Finish runs once whether the open fails, RunKind returns or RunKind throws; in the last case
    // it runs before the rethrow, so a configuration lookup error still leaves the summary line
    // and a closed workbook.
    void Run() {
        // The window's 停止 is the operator's way to end a long import.
        ProgressWindowScope progressWindow(mission_.Name + ",数据导入中，请稍等......"_gbk,
                                           mission_.Name);
        // Filled by OpenExcelFile with the reason the file could not be opened.
        std::string errorText;
        // The start check looked at the path with its dates expanded; the import reads that file.
        if (!OpenExcelFile(InterfaceFilePath(mission_.Path, TodayAsInt()), excel_, errorText)) {
            // A workbook that cannot be opened marks the run failed; Finish below still writes a
            // summary, with both counts 0.
            Log(Gbk(",数据导入失败：") + errorText, kLogError);
            window_.ReportRunFailed();
        } else {
            try {
                // TaskKindOf maps the task code to the data kind; a kind outside the four reads no
                // rows, and the summary shows zero counts.
                RunKind(TaskKindOf(mission_.Code()).data);
            } catch (...) {
                Finish();
                throw;
            }
        }
        Finish();
    }

  private:
    // The failed count includes the rejected rows as well as the requests that returned false.
    void Finish() {
        Log(Gbk(",数据导入完成,成功条数=") + std::to_string(succeeded_) + Gbk(",失败条数=") +
                std::to_string(failed_),
            kLogAction);
        CloseExcel(excel_);
    }

    // Every log line starts with the task name, so callers pass text that begins with a comma.
    void Log(const std::string& text, int type) { window_.AddLog(mission_.Name + text, type); }
    // Names the row last given to Begin, so it is meant only for errors of the row being handled.
    void LogRowError(const std::string& text) {
        Log(Gbk(",第") + std::to_string(cells_.Row()) + Gbk("行") + text, kLogError);
    }

    std::string Cell(std::int32_t column) { return cells_.Text(column); }
    std::string Trimmed(std::int32_t column) { return cells_.Trimmed(column); }

    // The net-value branch stores the FEXCTYPE fund type on the window, where FundInfo later reads
    // it, and builds the fund prefix from it; both bond branches use the interbank prefix. The
    // template loaders and ReadRequiredSetting run before any row, so their errors escape to Run.
    void RunKind(ImportedData data) {
        if (data == ImportedData::FundNetValue) {
            const auto layout = LoadFundPriceTemplate();
            Start(",开始导入开基行情...");
            const std::string fundType =
                ReadRequiredSetting(MissionIniPath(), "FEXCTYPE", "FFUNDTYPE");
            window_.SetOffExchangeFundType(fundType);
            fundPrefix_ = prefixes_.Of(FundPrefixExchange(fundType));
            Rows(layout, layout.StockCodeCol, "导入开基行情时发生异常，请确定文件格式是否正确!",
                 [&] { return FundNetValue(layout); });
        } else if (data == ImportedData::BondQuote) {
            const auto layout = LoadBondPriceTemplate();
            Start(",开始导入银行间债券行情...");
            bondPrefix_ = prefixes_.Of(kInterbankExchange);
            Rows(layout, layout.ZQDMCol, "导入银行间债券行情时发生异常，请确定文件格式是否正确!",
                 [&] { return BondQuote(layout); });
        } else if (data == ImportedData::FundInfo) {
            const auto layout = LoadFundInfoTemplate();
            Start(",开始导入开基基本信息...");
            Rows(layout, layout.JJDMCol, "导入开基基本信息时发生异常，请确定文件格式是否正确!",
                 [&] { return FundInfo(layout); });
        } else if (data == ImportedData::BondInfo) {
            const auto layout = LoadBondInfoTemplate();
            Start(",开始导入银行间债券基本信息...");
            bondPrefix_ = prefixes_.Of(kInterbankExchange);
            Rows(layout, layout.ZQDMCol,
                 "导入银行间债券基本信息时发生异常，请确定文件格式是否正确!",
                 [&] { return BondInfo(layout); });
        }
    }

    void Start(const char* line) { Log(Gbk(line), kLogAction); }

    // The progress total is the number of keyed rows from BeginRow to EndRow, the same rows the
    // loop walks, so the count ends where the loop does.
    template <typename Template, typename HandleRow>
    void Rows(const Template& layout, std::int32_t keyColumn, const char* exceptionLine,
              HandleRow handle) {
        std::int32_t row = layout.BeginRow;
        TProgressReporter& progress = window_.Progress();
        const ProgressCounting counting(progress, mission_.Name + ",数据导入"_gbk,
                                        cells_.KeyedRows(row, layout.EndRow, keyColumn));
        try {
            for (; row <= layout.EndRow && cells_.HasKey(row, keyColumn); ++row) {
                // Count takes the number of rows already done, 0 for the first row; a false answer
                // is the operator's stop, which leaves without the check for rows beyond EndRow.
                if (!progress.Count(row - layout.BeginRow)) {
                    Log(",数据导入"_gbk + progress.StoppedText(), kLogAction);
                    return;
                }
                // Begin must come before the handler reads any cell, so that row errors and the
                // GBK note name this row and not the one before.
                cells_.Begin(row);
                const RowResult result = Row(handle);
                if (result == RowResult::Sent) {
                    ++succeeded_;
                } else {
                    ++failed_;
                }
                // Only rows that reached a request let the UI process pending messages; rejected
                // rows go straight on.
                if (result != RowResult::Rejected) {
                    Ui().ProcessMessages();
                }
            }
            // True only when the loop ran past EndRow with every row keyed. With BeginRow 2,
            // EndRow 5 and keys in rows 2 to 5, row ends at 6 and the rows from 6 on are counted.
            // If row 4 is empty, row stops at 4 and no check is made.
            if (row > layout.BeginRow && row - 1 == layout.EndRow) {
                ReportRowsBeyondEnd(row, keyColumn);
            }
        } catch (const std::exception& error) {
            Log(Gbk(",") + Gbk(exceptionLine), kLogError);
            // The exception line alone does not say what is wrong; this one names the row.
            Log(Gbk(",第") + std::to_string(row) + Gbk("行：") + error.what(), kLogError);
            window_.ReportRunFailed();
        }
    }

    // The row's own errors (a value that is no number, a formula without a saved result) reject
    // it and the import goes on; anything else ends the import.
    template <typename HandleRow>
    RowResult Row(HandleRow handle) {
        // Stays Rejected when the handler throws one of the two row errors; their text is logged
        // with the row number.
        RowResult result = RowResult::Rejected;
        try {
            result = handle();
        } catch (const TRowError& error) {
            LogRowError(error.what());
        } catch (const TFormulaWithoutResult& error) {
            LogRowError(error.what());
        }
        // The note is logged for rejected rows too, since cells read before the rejection may
        // already have lost characters.
        if (const std::string note = cells_.OutsideGbkNote(); !note.empty()) {
            Log(Gbk(",") + note, kLogNote);
        }
        return result;
    }

    // Rows that go on past the template's last row are data the operator expects imported.
    void ReportRowsBeyondEnd(std::int32_t firstUnread, std::int32_t keyColumn) {
        // Counts only the keyed rows that follow without a gap, so data after an empty key below
        // EndRow is not included.
        const std::int64_t unread =
            cells_.KeyedRows(firstUnread, std::numeric_limits<std::int32_t>::max(), keyColumn);
        if (unread > 0) {
            Log(Gbk(",还有") + std::to_string(unread) + Gbk("行数据，第") +
                    std::to_string(firstUnread) + Gbk("行起未导入，请检查模板的结束行"),
                kLogError);
        }
    }

    // Logs the message without a row number, and the row counts as failed.
    RowResult Reject(const char* message) {
        Log(Gbk(message), kLogError);
        return RowResult::Rejected;
    }

    RowResult FundNetValue(const FundPriceTemplate& layout) {
        // Only the first character of the exchange column is compared, so "6" and "61" both pass.
        if (FirstChar(Cell(layout.ExchangeTypeCol)) != "6") {
            return Reject("交易市场错误!");
        }
        // The untrimmed cell text is looked up; only the fallback below trims it.
        const std::string reportCode = Cell(layout.StockCodeCol).substr(0, kLookupCodeLimit);
        // An empty date cell is an error of the row, since no default is given, while an empty net
        // value reads as 1.0.
        const std::int32_t date = cells_.Date("修改日期", layout.DateCol);
        const std::string name = Trimmed(layout.JJJCCol);
        const double netValue = cells_.Number("基金净值", layout.JJJZCol, 1.0);
        std::string stockCode;
        try {
            // When the lookup does not list the code, the fallback is the task's fund prefix plus
            // the trimmed report code, trimmed again.
            stockCode = LookupStockCode("6", reportCode);
        } catch (const StockCodeNotListed&) {
            // A failed request is no answer: it ends the import with its own text.
            stockCode = Trim(fundPrefix_ + Trim(reportCode));
        }
        const std::string stockType = HostContext().stockCodes->StockTypeOf(stockCode, "6");
        const std::int32_t businessDate = GetInitDate();
        bool sent = false;
        // A row dated on or after the business date sets the price for the business date and, only
        // if that push succeeds, for the last init date too; an earlier row sets it for its own
        // date alone. One false push makes the row Failed.
        if (date >= businessDate) {
            sent =
                PushFundPrice(window_, businessDate, stockCode, "6", stockType, netValue, name) &&
                PushFundPrice(window_, GetLastInitDate(HostSystemInfo()), stockCode, "6", stockType,
                              netValue, name);
        } else {
            sent = PushFundPrice(window_, date, stockCode, "6", stockType, netValue, name);
        }
        return sent ? RowResult::Sent : RowResult::Failed;
    }

    RowResult BondQuote(const BondPriceTemplate& layout) {
        if (FirstChar(Cell(layout.JYSCCol)) != "5") {
            return Reject("交易市场错误!");
        }
        // The code is the interbank prefix set in RunKind plus the trimmed code cell; an empty
        // price, amount or quantity reads as 0.
        const std::string stockCode = bondPrefix_ + Trimmed(layout.ZQDMCol);
        const double price = cells_.Number("最新价", layout.ZXJCol, 0);
        const double balance = cells_.Number("成交金额", layout.CJJECol, 0);
        const double amount = cells_.Number("成交数量", layout.CJSLCol, 0);
        const bool sent = PushBondQuote(window_, "3", stockCode, price, balance, amount);
        return sent ? RowResult::Sent : RowResult::Failed;
    }

    RowResult FundInfo(const FundInfoTemplate& layout) {
        if (FirstChar(Cell(layout.TGSCCol)) != "6") {
            return Reject("托管市场错误！");
        }
        // The fund type comes from the window, where the net-value branch of RunKind stores it;
        // this branch does not read the setting itself.
        const std::string fundType = window_.OffExchangeFundType();
        const std::string investKind = FirstChar(Cell(layout.TZFLCol));
        // The first characters of the FXFL and TZFL columns decide both the stock type and,
        // through moneyMarket, which prefix the code gets.
        const FundKind kind = FundKindOf(FirstChar(Cell(layout.FXFLCol)), investKind);
        const std::string prefix = prefixes_.Of(FundPrefixExchange(fundType), kind.moneyMarket);
        const std::string code = Trimmed(layout.JJDMCol);
        StockCodeValues values = CommonStockValues(prefix + code, code, Trimmed(layout.JJJCCol));
        values.c_exchange_type = fundType;
        values.c_stock_type = kind.stockType;
        // An empty company cell reads as 0; a value that is not an integer rejects the row.
        values.l_publish_company_id = cells_.Integer("基金公司", layout.JJGSCol, 0);
        values.c_other_type = FundOtherType(investKind);
        // Registered for the business date from GetInitDate, while BondInfo registers for today.
        return RequestStockCode(GetInitDate(), values) ? RowResult::Sent : RowResult::Failed;
    }

    RowResult BondInfo(const BondInfoTemplate& layout) {
        const std::string type = FirstChar(Cell(layout.ZQLXCol));
        const std::string market = FirstChar(Cell(layout.JYSCCol));
        // A row is refused only when all three hold: the market is not "5", a type is given, and
        // that type is outside "3456DLS". So market "1" with type "3", or with no type, is
        // imported, and market "5" passes whatever its type.
        if (market != "5" && !type.empty() && !IsOneOf(type, "3456DLS")) {
            return Reject("交易市场或证券类型错误！");
        }
        const std::string code = Trimmed(layout.ZQDMCol);
        const std::string stockCode = bondPrefix_ + code;
        StockCodeValues values = CommonStockValues(stockCode, code, Trimmed(layout.ZQJCCol));
        values.c_exchange_type = "3";
        values.c_stock_type = BondStockType(type);
        values.l_publish_company_id = cells_.Integer("发行人", layout.FXRHCol, 0);
        values.en_face_value = cells_.Number("面额", layout.ZQMECol, 100);
        values.c_other_type = " ";
        // Every value of the row is read before anything is sent, so a row refused for one of
        // them leaves nothing half sent.
        BondProperty bond;
        bond.exchangeType = "3";
        bond.stockCode = stockCode;
        bond.publishDate = cells_.Date("上市日期", layout.SSRQCol, 0);
        bond.endDate = cells_.Date("到期日期", layout.JSRQCol, 0);
        bond.beginCalDate = cells_.Date("起息日期", layout.QXRQCol, 0);
        bond.rateDays = cells_.Integer("计息天数", layout.JXTSCol, 0);
        bond.existLimit = cells_.Number("期限", layout.ZQQXCol, 0);
        bond.yearRate = cells_.Number("年利率", layout.ZNLLCol, 0);
        bond.payInterval = cells_.Number("付息间隔", layout.PXJGCol, 0);
        bond.interest = 0;
        bond.autoCal = "1";
        // The property is inserted only after the stock code request succeeds; a request that
        // returns false leaves the row Failed with no property written.
        if (!RequestStockCode(TodayAsInt(), values)) {
            return RowResult::Failed;
        }
        InsertBondProperty(bond);  // raises its failure, which ends the import
        return RowResult::Sent;
    }

    TTransMission& window_;
    TMission& mission_;
    TExcelConnection excel_;
    // Reads through excel_, which is declared before it and so is constructed first.
    ExcelRowReader cells_{excel_};
    // Counted over all rows of the run, and both reach the summary in Finish.
    std::int64_t succeeded_ = 0;
    std::int64_t failed_ = 0;
    CodePrefixes prefixes_;
    // Each prefix is set by RunKind before Rows starts, only for the kinds whose handler uses it.
    std::string fundPrefix_;
    std::string bondPrefix_;
};

}  // namespace

// Each call is a fresh run with its own counters and workbook connection.
void ImportExcelFile(TTransMission& window, TMission& mission) {
    ExcelImport(window, mission).Run();
}

}  // namespace vesk
