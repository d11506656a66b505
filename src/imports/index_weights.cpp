/*
 * Imports one workbook of index component weights into the back office through function 7131.
 * ImportIndexWeights opens the workbook and sends one clearing weight through PushIndexWeight. It
 * then walks the rows from the layout's start row while the index code column has a key, and hands
 * each row to ImportWeightRow, which reads its cells through the shared ExcelRowReader and sends
 * one weight. A row's own errors stay inside ImportWeightRow as a log line. Any other exception
 * leaves the loop, and the progress window and workbook are closed on both paths.
 */
#include "imports/index_weights.h"

#include <limits>

#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "imports/excel_rows.h"
#include "imports/imported_number.h"
#include "middleware/function_requests.h"
#include "tasks/progress.h"
#include "tasks/trans_mission.h"
#include "xls/excel_workbook.h"

namespace vesk {
namespace {

// Only the first 255 characters of a stock code are used to look up its exchange type; the weight
// still sends the whole code.
constexpr std::size_t kStockCodeLimit = 255;

char FirstCharOr(const std::string& text, char fallback) {
    return text.empty() ? fallback : text.front();
}

// One row's weight, sent. A value of the row that is no number, or a formula without a saved
// result, rejects the row with its line; the rows after it still go.
void ImportWeightRow(TTransMission& window, ExcelRowReader& cells, const ComponentSettings& layout,
                     TStockCodes& stockCodes) {
    // The weight keeps what was read before a failing cell, so the failure line can still name the
    // codes read so far, empty when the failure came before them.
    IndexWeight weight;
    std::string reason;
    try {
        weight.indexCode = cells.Trimmed(layout.IndexCode);
        // An index code beginning with "399" takes exchange type '2', any other takes '1':
        // "399001" gives '2', "000300" gives '1'.
        weight.indexExchangeType = weight.indexCode.rfind("399", 0) == 0 ? '2' : '1';
        weight.stockCode = cells.Trimmed(layout.StockCode);
        // Each caption starts the TRowError text, so the log names which amount was refused.
        weight.stockAmount = cells.Number("成份股数量", layout.StockAmount, 0);
        weight.totalAmount = cells.Number("总股本", layout.TotalAmount, 0);
        weight.currencyAmount = cells.Number("流通股本", layout.CurrencyAmount, 0);
        weight.nextOpenPrice = cells.Number("次日开盘价", layout.NextOpenPrice, 0);
    } catch (const TRowError& error) {
        reason = error.what();
    } catch (const TFormulaWithoutResult& error) {
        reason = error.what();
    }
    // Only a fully read row is looked up and sent; a refusal from PushIndexWeight fills `reason`
    // and falls through to the same failure line as a bad cell.
    if (reason.empty()) {
        // An exchange type the lookup gives as an empty text is sent as a blank.
        weight.stockExchangeType = FirstCharOr(
            stockCodes.ExchangeTypeOf(weight.stockCode.substr(0, kStockCodeLimit)), ' ');
        if (PushIndexWeight(weight, &reason)) {
            return;
        }
    }
    window.AddLog(Gbk("中证指数权重导入失败：第") + std::to_string(cells.Row()) +
                      Gbk("行,指数代码[") + weight.indexCode + Gbk("],证券代码[") +
                      weight.stockCode + "]," + reason,
                  kLogError);
}

}  // namespace

bool PushIndexWeight(const IndexWeight& weight, std::string* errorText) {
    try {
        TFuncBase request;
        request.FunctionNo = 7131;
        auto& section = request.Request->GetSection(0);
        section.SetRange(14, 1);
        AddOperatorFields(section);
        for (const char* name : {"l_menu_id", "l_action_in", "c_index_exch_type", "vc_index_code",
                                 "c_exchange_type", "vc_stock_code", "en_stock_amount",
                                 "en_total_amount", "en_currency_amount", "en_next_open_price"}) {
            section.AddField(name);
        }
        // Values are added in the same order as the field names above, with the operator values
        // first to match AddOperatorFields.
        AddOperatorValues(section);
        section.AddValue(
            static_cast<std::int32_t>(static_cast<std::int16_t>(HostContext().menuId)));
        section.AddValue(static_cast<std::int32_t>(weight.action));
        section.AddValue(weight.indexExchangeType);
        section.AddValue(weight.indexCode);
        section.AddValue(weight.stockExchangeType);
        section.AddValue(weight.stockCode);
        section.AddValue(weight.stockAmount, 4);
        section.AddValue(weight.totalAmount, 4);
        section.AddValue(weight.currencyAmount, 4);
        section.AddValue(weight.nextOpenPrice, 4);
        if (request.Execute()) {
            return true;
        }
        if (errorText) {
            *errorText = request.ErrorText;
        }
    } catch (const std::exception& error) {
        if (errorText) {
            *errorText = error.what();
        }
    }
    return false;
}

void ImportIndexWeights(TTransMission& window, const std::string& path) {
    const ComponentSettings& layout = window.Component();
    window.AddLog(Gbk("中证指数导入开始，请稍等......"), kLogAction);
    int row = layout.StartCount;
    TExcelConnection excel;
    std::string openError;
    if (!OpenExcelFile(path, excel, openError)) {
        Ui().ShowMessage(MessageKind::Error, openError);
        // The box is gone by the time an unattended run is looked at; the log keeps the failure.
        window.AddLog(Gbk("中证指数导入失败：") + openError, kLogError);
        CloseExcel(excel);
        return;
    }
    // Sent once before any row, so that on success the rows that follow are added to an emptied
    // store.
    IndexWeight clear;
    clear.action = 3;
    clear.indexExchangeType = '\'';
    clear.stockExchangeType = '\'';
    std::string reason;
    if (!PushIndexWeight(clear, &reason)) {
        // New weights beside old ones are worth a line; the rows still go out, as before.
        window.AddLog(Gbk("中证指数原有权重清除失败：") + reason, kLogError);
    }
    const std::string caption = Gbk("导入中证指数数据");
    ShowProgress(Gbk("开始导入中证指数数据..."), caption);
    Ui().ProcessMessages();
    auto& stockCodes = *HostContext().stockCodes;
    ExcelRowReader cells(excel);
    TProgressReporter& progress = window.Progress();
    // The progress total comes from KeyedRows over the index code column, from the start row up to
    // the largest 32-bit row number.
    const ProgressCounting counting(
        progress, Gbk("中证指数导入"),
        cells.KeyedRows(row, std::numeric_limits<std::int32_t>::max(), layout.IndexCode));
    try {
        for (; cells.HasKey(row, layout.IndexCode); ++row) {
            // Count gets the number of rows done so far, which is 0 for the start row; false means
            // the run was stopped, and the rows not yet read are skipped.
            if (!progress.Count(row - layout.StartCount)) {
                window.AddLog(Gbk("中证指数导入") + progress.StoppedText(), kLogAction);
                break;
            }
            cells.Begin(row);
            ImportWeightRow(window, cells, layout, stockCodes);
            if (const std::string note = cells.OutsideGbkNote(); !note.empty()) {
                window.AddLog(Gbk("中证指数导入：") + note, kLogNote);
            }
            // So that the progress window's 停止 can be pressed between rows.
            Ui().ProcessMessages();
        }
    } catch (const std::exception& error) {
        // Only exceptions that ImportWeightRow does not catch itself reach here; `row` still holds
        // the row being read, so the log can name it.
        Ui().ShowMessage(MessageKind::Error, Gbk("数据导入时发生异常!"));
        window.AddLog(Gbk("中证指数导入失败"), kLogAction);
        // The box says nothing of where or why; this line names the row and the error.
        window.AddLog(Gbk("中证指数导入失败：第") + std::to_string(row) + Gbk("行,") + error.what(),
                      kLogError);
    }
    // Reached after a normal end, a stop and an exception alike, so the progress window and
    // workbook are closed and the final line is logged each time.
    ShowProgress(Gbk("导入中证指数数据完成！"), caption);
    Ui().ProcessMessages();
    CloseProgress();
    CloseExcel(excel);
    window.AddLog(Gbk("中证指数导入完成"), kLogAction);
}

}  // namespace vesk
