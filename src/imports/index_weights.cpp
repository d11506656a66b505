#include "imports/index_weights.h"

#include <cmath>

#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "middleware/function_requests.h"
#include "tasks/progress.h"
#include "tasks/trans_mission.h"
#include "xls/excel_workbook.h"

namespace vesk {
namespace {

constexpr std::size_t kStockCodeLimit = 255;

double AmountOf(const std::string& text) {
    const long double value = FloatOrDefault(Trim(text), 0);
    return std::isfinite(value) ? static_cast<double>(value) : 0;
}

char FirstCharOr(const std::string& text, char fallback) {
    return text.empty() ? fallback : text.front();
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
        CloseExcel(excel);
        return;
    }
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
    try {
        while (true) {
            const std::string indexCode = Trim(CellText(excel, row, layout.IndexCode));
            if (indexCode.empty()) {
                break;
            }
            IndexWeight weight;
            weight.indexCode = indexCode;
            weight.indexExchangeType = indexCode.rfind("399", 0) == 0 ? '2' : '1';
            weight.stockCode = Trim(CellText(excel, row, layout.StockCode));
            weight.stockExchangeType = FirstCharOr(
                stockCodes.ExchangeTypeOf(weight.stockCode.substr(0, kStockCodeLimit)), ' ');
            weight.stockAmount = AmountOf(CellText(excel, row, layout.StockAmount));
            weight.totalAmount = AmountOf(CellText(excel, row, layout.TotalAmount));
            weight.currencyAmount = AmountOf(CellText(excel, row, layout.CurrencyAmount));
            weight.nextOpenPrice = AmountOf(CellText(excel, row, layout.NextOpenPrice));
            if (!PushIndexWeight(weight, &reason)) {
                window.AddLog(Gbk("中证指数权重导入失败：第") + std::to_string(row) +
                                  Gbk("行,指数代码[") + weight.indexCode + Gbk("],证券代码[") +
                                  weight.stockCode + "]," + reason,
                              kLogError);
            }
            ++row;
        }
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, Gbk("数据导入时发生异常!"));
        window.AddLog(Gbk("中证指数导入失败"), kLogAction);
        // The box says nothing of where or why; this line names the row and the error.
        window.AddLog(Gbk("中证指数导入失败：第") + std::to_string(row) + Gbk("行,") + error.what(),
                      kLogError);
    }
    ShowProgress(Gbk("导入中证指数数据完成！"), caption);
    Ui().ProcessMessages();
    CloseProgress();
    CloseExcel(excel);
    window.AddLog(Gbk("中证指数导入完成"), kLogAction);
}

}  // namespace vesk
