/*
 * Turns one net-value record into threshold requests. HandleRecord checks the day and the net
 * value, maps the product to an asset group by SQL, reads the band book once per object and splits
 * the group's band keys at commas. SendBandKey picks the band value for the net value from the
 * key's bands and sends it with SendThreshold. Band problems are logged once per run through Note,
 * and a refused threshold is logged without stopping the other keys.
 */
#include "jsz/net_value_import.h"

#include <cmath>
#include <cstdint>

#include "common/error.h"
#include "common/text.h"
#include "common/whole_integer.h"
#include "context/host.h"
#include "context/reference_data.h"
#include "context/system_info.h"
#include "dbf/qx_dbf.h"
#include "jsz/band_file.h"
#include "middleware/function_requests.h"
#include "middleware/sql_service.h"
#include "tasks/trans_mission.h"

namespace vesk {
namespace {

constexpr std::int32_t kRiskIndicatorList = 1006;

// Band values of indicators whose reserve flags mark them as percentages are kept in percent.
bool IsPercentage(int indicator) {
    // Six blanks are appended so flags[2] can be read even when the reserve text is short or
    // empty.
    const std::string flags =
        TIntDictionary::Instance().Reserve(kRiskIndicatorList, indicator, -1) + "      ";
    return flags[2] == '2';
}

}  // namespace

std::string AssetGroupOfProduct(std::string_view productId) {
    auto answer = QuerySql(
        " select top 1 l_assetgroup_id  from derezuze2..assetgrouprelation a,derezuze2..workgroup "
        "b  where a.vc_account_id = b.l_workgroup_id  and b.vc_workgroup_caption = " +
        QuotedSql(productId));
    auto& rows = answer->GetSection(0);
    if (rows.RowCount() < 1) {
        return {};
    }
    rows.First();
    return RowText(rows, "l_assetgroup_id");
}

void SendThreshold(int assetGroup, int indicator, double value, const std::string& type,
                   const std::string& stockTypes) {
    TFuncBase request;
    request.FunctionNo = 7130;
    auto& section = request.Request->GetSection(0);
    section.SetRange(11, 1);
    // The operator fields and the names below are added first and their values afterwards in the
    // same order, so the two sequences must stay aligned.
    AddOperatorFields(section);
    for (const char* name : {"l_menu_id", "l_action_in", "l_assetgroup_id", "en_control_value_down",
                             "l_key", "c_type", "vc_stock_types"}) {
        section.AddField(name);
    }
    AddOperatorValues(section);
    section.AddValue(std::int32_t{static_cast<std::int16_t>(HostContext().menuId)});
    section.AddValue(std::int32_t{0});
    section.AddValue(std::int32_t{assetGroup});
    section.AddValue(value, 4);
    section.AddValue(std::int32_t{indicator});
    section.AddValue(type);
    section.AddValue(stockTypes);
    if (!request.Execute()) {
        throw Error(request.ErrorText);
    }
}

TNetValueImport::TNetValueImport(TTransMission& window, TMission& mission)
    : window_(window), mission_(mission) {}

NetValueOutcome TNetValueImport::HandleRecord(TQxDBFx& table) {
    const std::string day = Trim(table.FieldByName("val_day").AsString());
    // The day is compared as text with the printed last initialisation date, so it must be written
    // exactly as that integer prints.
    if (day != std::to_string(GetLastInitDate(HostSystemInfo()))) {
        window_.AddLog("净值日期："_gbk + day + ",非昨日净值日期"_gbk, kLogAction);
        return NetValueOutcome::StopFile;
    }
    const std::string productId = Trim(table.FieldByName("product_id").AsString());
    // A missing net value must not read as 0: every threshold of the group would drop to the
    // band below the first.
    const std::string netText = Trim(table.FieldByName("net_val").AsString());
    const long double netValue = FloatOrDefault(netText, NAN);
    if (std::isnan(netValue)) {
        window_.AddLog(mission_.Name + ",产品["_gbk + productId + "]净值["_gbk + netText +
                           "]不是有效的数值，未处理"_gbk,
                       kLogError);
        return NetValueOutcome::NotCounted;
    }
    const std::string assetGroup = AssetGroupOfProduct(productId);
    if (assetGroup.empty()) {
        // A product without an asset group still counts as handled; only a group without band keys
        // does not.
        return NetValueOutcome::Counted;
    }
    if (!book_) {
        book_.emplace(BandFile());
    }
    keyBuffer_ = book_->Keys(assetGroup);
    if (keyBuffer_.empty()) {
        return NetValueOutcome::NotCounted;
    }
    // The trailing comma lets the loop below take the last key too: "3001_A,3002_B" becomes
    // "3001_A,3002_B," and yields two keys.
    if (keyBuffer_.back() != ',') {
        keyBuffer_.push_back(',');
    }
    auto& dictionary = TIntDictionary::Instance();
    // IsPercentage reads reserve flags from this dictionary, so it must be loaded before any key
    // is sent.
    if (!dictionary.Loaded()) {
        dictionary.Load();
    }
    for (std::size_t comma; (comma = keyBuffer_.find(',')) != std::string::npos;) {
        const std::string bandKey = keyBuffer_.substr(0, comma);
        keyBuffer_.erase(0, comma + 1);
        if (!bandKey.empty()) {
            SendBandKey(assetGroup, bandKey, static_cast<double>(netValue));
        }
    }
    return NetValueOutcome::Counted;
}

void TNetValueImport::Note(const std::string& assetGroup, const std::string& bandKey,
                           const char* what) {
    // Once per key and run: the same file problem would otherwise repeat with every record.
    if (noted_.insert(assetGroup + "\n" + bandKey + "\n" + what).second) {
        window_.AddLog(mission_.Name + ",资产组["_gbk + assetGroup + "]区间["_gbk + bandKey +
                           "]"_gbk + Gbk(what),
                       kLogNote);
    }
}

void TNetValueImport::SendBandKey(const std::string& assetGroup, const std::string& bandKey,
                                  double netValue) {
    const BandBook::Bands read = book_->BandsOf(assetGroup, bandKey);
    if (read.countsDisagree) {
        Note(assetGroup, bandKey, "的区间个数与净值、区间值的个数不一致，按两者都有的区间处理");
    }
    bands_ = read.lines;
    if (bands_.empty()) {
        return;
    }
    if (!InAscendingOrder(bands_)) {
        Note(assetGroup, bandKey, "的净值不是升序，已按净值升序处理");
        bands_ = AscendingBands(std::move(bands_));
    }
    // The part of the key before '_' is the indicator and the part after it the stock types:
    // "3001_A" gives indicator 3001 and stock types "A"; a non-numeric indicator reads as 0.
    const int indicator = WholeInteger(Trim(GetField(bandKey, 0, '_'))).value_or(0);
    double value = BandValueFor(bands_, netValue);
    // Percentage band values are stored in percent, so a band value of 5 is sent as 0.05.
    if (IsPercentage(indicator)) {
        value /= 100;
    }
    // Only the request's errors are caught here, so one refused key does not keep the record's
    // other keys from being sent.
    try {
        SendThreshold(WholeInteger(assetGroup).value_or(0), indicator, value, "6",
                      Trim(GetField(bandKey, 1, '_')));
    } catch (const std::exception& error) {
        window_.AddLog(mission_.Name + ",资产组["_gbk + assetGroup + "]风控指标["_gbk +
                           std::to_string(indicator) + "]阈值设置失败："_gbk + error.what(),
                       kLogError);
    }
}

}  // namespace vesk
