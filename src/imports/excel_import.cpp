#include "imports/excel_import.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "common/whole_integer.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/reference_data.h"
#include "context/system_info.h"
#include "imports/bond_property.h"
#include "imports/excel_templates.h"
#include "imports/price_push.h"
#include "imports/stock_kinds.h"
#include "middleware/function_requests.h"
#include "tasks/task_kinds.h"
#include "tasks/trans_mission.h"
#include "xls/excel_workbook.h"

namespace vesk {
namespace {

constexpr std::size_t kLookupCodeLimit = 255;

std::int32_t IntegerOrDefault(const std::string& text, std::int32_t fallback) {
    return WholeInteger(Trim(text)).value_or(fallback);
}

double NumberOrDefault(const std::string& text, double fallback) {
    return static_cast<double>(FloatOrDefault(text, fallback));
}

// A number that is finite, or nothing: "暂停", "1e400" and the like are no price.
std::optional<double> FiniteNumber(const std::string& text) {
    const long double value = FloatOrDefault(text, NAN);
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return static_cast<double>(value);
}

// The strict integer parse of a date cell: anything but an integer raises.
std::int32_t StrictInteger(const std::string& text) {
    if (const auto value = WholeInteger(text)) {
        return *value;
    }
    throw Error("[" + text + Gbk("]不是有效的整数"));
}

enum class RowResult { Sent, Failed, Rejected };

// One run of the import: the workbook, counters, row number and prefixes live as long as this.
class ExcelImport {
  public:
    ExcelImport(TTransMission& window, TMission& mission) : window_(window), mission_(mission) {}

    void Run() {
        std::string errorText;
        if (!OpenExcelFile(mission_.Path, excel_, errorText)) {
            Log(Gbk(",数据导入失败：") + errorText, kLogError);
        } else {
            try {
                RunKind(TaskKindOf(mission_.Code()).data);
            } catch (...) {
                Finish();
                throw;
            }
        }
        Finish();
    }

  private:
    void Finish() {
        Log(Gbk(",数据导入完成,成功条数=") + std::to_string(succeeded_) + Gbk(",失败条数=") +
                std::to_string(failed_),
            kLogAction);
        CloseExcel(excel_);
    }

    void Log(const std::string& text, int type) { window_.AddLog(mission_.Name + text, type); }

    std::string Cell(std::int32_t column) const { return CellText(excel_, row_, column); }
    std::string Trimmed(std::int32_t column) const { return Trim(Cell(column)); }

    void RunKind(ImportedData data) {
        if (data == ImportedData::FundNetValue) {
            const auto layout = LoadFundPriceTemplate();
            Start(layout.BeginRow, ",开始导入开基行情...");
            const std::string fundType =
                ReadRequiredSetting(MissionIniPath(), "FEXCTYPE", "FFUNDTYPE");
            window_.SetOffExchangeFundType(fundType);
            fundPrefix_ = prefixes_.Of(FundPrefixExchange(fundType));
            Rows(layout, layout.StockCodeCol, "导入开基行情时发生异常，请确定文件格式是否正确!",
                 [&] { return FundNetValue(layout); });
        } else if (data == ImportedData::BondQuote) {
            const auto layout = LoadBondPriceTemplate();
            Start(layout.BeginRow, ",开始导入银行间债券行情...");
            bondPrefix_ = prefixes_.Of(kInterbankExchange);
            Rows(layout, layout.ZQDMCol, "导入银行间债券行情时发生异常，请确定文件格式是否正确!",
                 [&] { return BondQuote(layout); });
        } else if (data == ImportedData::FundInfo) {
            const auto layout = LoadFundInfoTemplate();
            Start(layout.BeginRow, ",开始导入开基基本信息...");
            Rows(layout, layout.JJDMCol, "导入开基基本信息时发生异常，请确定文件格式是否正确!",
                 [&] { return FundInfo(layout); });
        } else if (data == ImportedData::BondInfo) {
            const auto layout = LoadBondInfoTemplate();
            Start(layout.BeginRow, ",开始导入银行间债券基本信息...");
            bondPrefix_ = prefixes_.Of(kInterbankExchange);
            Rows(layout, layout.ZQDMCol,
                 "导入银行间债券基本信息时发生异常，请确定文件格式是否正确!",
                 [&] { return BondInfo(layout); });
        }
    }

    void Start(std::int32_t beginRow, const char* line) {
        row_ = beginRow;
        Log(Gbk(line), kLogAction);
    }

    template <typename Template, typename HandleRow>
    void Rows(const Template& layout, std::int32_t keyColumn, const char* exceptionLine,
              HandleRow handle) {
        try {
            while (row_ >= layout.BeginRow && row_ <= layout.EndRow &&
                   !Trimmed(keyColumn).empty()) {
                const RowResult result = handle();
                if (result == RowResult::Sent) {
                    ++succeeded_;
                } else {
                    ++failed_;
                }
                ++row_;
                if (result != RowResult::Rejected) {
                    Ui().ProcessMessages();
                }
            }
        } catch (const std::exception& error) {
            Log(Gbk(",") + Gbk(exceptionLine), kLogError);
            // The exception line alone does not say what is wrong; this one names the row.
            Log(Gbk(",第") + std::to_string(row_) + Gbk("行：") + error.what(), kLogError);
        }
    }

    RowResult Reject(const char* message) {
        Log(Gbk(message), kLogError);
        return RowResult::Rejected;
    }

    RowResult FundNetValue(const FundPriceTemplate& layout) {
        if (FirstChar(Cell(layout.ExchangeTypeCol)) != "6") {
            return Reject("交易市场错误!");
        }
        const std::string reportCode = Cell(layout.StockCodeCol).substr(0, kLookupCodeLimit);
        std::string stockCode;
        try {
            stockCode = LookupStockCode("6", reportCode);
        } catch (const StockCodeNotListed&) {
            // A failed request is no answer: it ends the import with its own text.
            stockCode = Trim(fundPrefix_ + Trim(reportCode));
        }
        const std::string stockType = HostContext().stockCodes->StockTypeOf(stockCode, "6");
        const std::int32_t date = StrictInteger(Trimmed(layout.DateCol));
        const std::string name = Trimmed(layout.JJJCCol);
        const std::string netValueText = Trimmed(layout.JJJZCol);
        // An empty cell sends 1.0; text that is no number is refused rather than sent as 1.0.
        const auto netValue =
            netValueText.empty() ? std::optional<double>(1.0) : FiniteNumber(netValueText);
        if (!netValue) {
            Log(Gbk(",第") + std::to_string(row_) + Gbk("行基金净值[") + netValueText +
                    Gbk("]不是有效的数字"),
                kLogError);
            return RowResult::Failed;
        }
        const std::int32_t businessDate = GetInitDate();
        bool sent = false;
        if (date >= businessDate) {
            sent =
                PushFundPrice(window_, businessDate, stockCode, "6", stockType, *netValue, name) &&
                PushFundPrice(window_, GetLastInitDate(HostSystemInfo()), stockCode, "6", stockType,
                              *netValue, name);
        } else {
            sent = PushFundPrice(window_, date, stockCode, "6", stockType, *netValue, name);
        }
        return sent ? RowResult::Sent : RowResult::Failed;
    }

    RowResult BondQuote(const BondPriceTemplate& layout) {
        if (FirstChar(Cell(layout.JYSCCol)) != "5") {
            return Reject("交易市场错误!");
        }
        const std::string stockCode = bondPrefix_ + Trimmed(layout.ZQDMCol);
        const bool sent = PushBondQuote(
            window_, "3", stockCode, NumberOrDefault(Cell(layout.ZXJCol), 0),
            NumberOrDefault(Cell(layout.CJJECol), 0), NumberOrDefault(Cell(layout.CJSLCol), 0));
        return sent ? RowResult::Sent : RowResult::Failed;
    }

    RowResult FundInfo(const FundInfoTemplate& layout) {
        if (FirstChar(Cell(layout.TGSCCol)) != "6") {
            return Reject("托管市场错误！");
        }
        const std::string fundType = window_.OffExchangeFundType();
        const std::string investKind = FirstChar(Cell(layout.TZFLCol));
        const FundKind kind = FundKindOf(FirstChar(Cell(layout.FXFLCol)), investKind);
        const std::string prefix = prefixes_.Of(FundPrefixExchange(fundType), kind.moneyMarket);
        const std::string code = Trimmed(layout.JJDMCol);
        StockCodeValues values = CommonStockValues(prefix + code, code, Trimmed(layout.JJJCCol));
        values.c_exchange_type = fundType;
        values.c_stock_type = kind.stockType;
        values.l_publish_company_id = IntegerOrDefault(Cell(layout.JJGSCol), 0);
        values.c_other_type = FundOtherType(investKind);
        return RequestStockCode(GetInitDate(), values) ? RowResult::Sent : RowResult::Failed;
    }

    RowResult BondInfo(const BondInfoTemplate& layout) {
        const std::string type = FirstChar(Cell(layout.ZQLXCol));
        const std::string market = FirstChar(Cell(layout.JYSCCol));
        if (market != "5" && !type.empty() && !IsOneOf(type, "3456DLS")) {
            return Reject("交易市场或证券类型错误！");
        }
        const std::string code = Trimmed(layout.ZQDMCol);
        const std::string stockCode = bondPrefix_ + code;
        StockCodeValues values = CommonStockValues(stockCode, code, Trimmed(layout.ZQJCCol));
        values.c_exchange_type = "3";
        values.c_stock_type = BondStockType(type);
        values.l_publish_company_id = IntegerOrDefault(Cell(layout.FXRHCol), 0);
        values.en_face_value = NumberOrDefault(Cell(layout.ZQMECol), 100);
        values.c_other_type = " ";
        if (!RequestStockCode(TodayAsInt(), values)) {
            return RowResult::Failed;
        }
        BondProperty bond;
        bond.exchangeType = "3";
        bond.stockCode = stockCode;
        bond.publishDate = IntegerOrDefault(Cell(layout.SSRQCol), 0);
        bond.endDate = IntegerOrDefault(Cell(layout.JSRQCol), 0);
        bond.beginCalDate = IntegerOrDefault(Cell(layout.QXRQCol), 0);
        bond.rateDays = IntegerOrDefault(Cell(layout.JXTSCol), 0);
        bond.existLimit = NumberOrDefault(Cell(layout.ZQQXCol), 0);
        bond.yearRate = NumberOrDefault(Cell(layout.ZNLLCol), 0);
        bond.payInterval = NumberOrDefault(Cell(layout.PXJGCol), 0);
        bond.interest = 0;
        bond.autoCal = "1";
        InsertBondProperty(bond);  // raises its failure, which ends the import
        return RowResult::Sent;
    }

    TTransMission& window_;
    TMission& mission_;
    TExcelConnection excel_;
    std::int64_t succeeded_ = 0;
    std::int64_t failed_ = 0;
    std::int32_t row_ = 0;
    CodePrefixes prefixes_;
    std::string fundPrefix_;
    std::string bondPrefix_;
};

}  // namespace

void ImportExcelFile(TTransMission& window, TMission& mission) {
    ExcelImport(window, mission).Run();
}

}  // namespace vesk
