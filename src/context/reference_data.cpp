/*
 * Reads the back office's reference tables. The integer dictionary is cached in its single
 * instance after one load. System configuration values are queried afresh on each call. The
 * department, project and asset-group lists are rebuilt on every call, the last through function
 * request 5190 rather than SQL. CodePrefixes sits on TSysConfig: it maps an exchange type to a
 * configuration id and caches each text it fetches.
 */
#include "context/reference_data.h"

#include <algorithm>
#include <memory>

#include "common/error.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "middleware/function_requests.h"
#include "middleware/sql_service.h"

namespace vesk {
namespace {

// Decimal text of an integer for splicing into SQL and list lines: 1006 gives "1006", -1 gives
// "-1".
std::string Number(std::int32_t value) {
    return std::to_string(value);
}

}  // namespace

TIntDictionary& TIntDictionary::Instance() {
    // A function-local static, built on the first call and the same object afterwards.
    static TIntDictionary dictionary;
    return dictionary;
}

void TIntDictionary::Load() {
    // Cleared first so that calling Load again replaces the records rather than doubling them.
    records_.clear();
    // rowcount caps the answer at 2000 rows and is reset to 0 (no cap) in the same batch.
    auto answer = QueryReferenceSql(
        " set rowcount 2000  select *  from derezuze2..intdictionary(nolock)  set rowcount 0 ");
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TIntDictionaryEntry entry;
        entry.branchId = RowInt(rows, "l_branch_id");
        entry.key = RowInt(rows, "l_key");
        entry.value = RowInt(rows, "l_value");
        entry.accessLevel = RowChar(rows, "c_access_level");
        entry.supportBranch = RowChar(rows, "c_support_branch");
        entry.extend = RowChar(rows, "c_extend");
        // Captions are cut to their first 128 bytes.
        entry.caption = RowText(rows, "vc_caption").substr(0, 128);
        entry.reserve = RowText(rows, "vc_reserve");
        records_.push_back(std::move(entry));
    }
    loaded_ = true;
}

void TIntDictionary::FillList(StringList& list, char separator, std::int32_t branch,
                              std::int32_t key) {
    list.clear();
    // Loads only on the first fill; later fills reuse the records held until Load is called again.
    if (!loaded_) {
        Load();
    }
    for (const auto& entry : records_) {
        // The branch is compared exactly, so an entry is listed only for the branch asked, and
        // values of 0 or below are never listed; value 3 with caption X and separator '|' gives
        // "3|X".
        if (entry.value >= 1 && entry.key == key && entry.branchId == branch) {
            list.push_back(Number(entry.value) + separator + entry.caption);
        }
    }
}

std::string TIntDictionary::Reserve(std::int32_t key, std::int32_t value,
                                    std::int32_t branch) const {
    // Linear search in load order, so among duplicates the first wins; before any load it finds
    // nothing and returns empty.
    auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& entry) {
        return entry.branchId == branch && entry.key == key && entry.value == value;
    });
    return found == records_.end() ? std::string() : found->reserve;
}

TSysConfig& TSysConfig::Instance() {
    static TSysConfig config;
    return config;
}

std::string TSysConfig::StringValue(std::int32_t configId, std::int32_t branch,
                                    std::int32_t operatorCode, std::int32_t project) const {
    std::string sql =
        " set transaction isolation level read uncommitted  select str_config   from "
        "derezuze2..sysconfig a where 1=1 ";
    // A condition is added only for an argument in range: config id above 0, the others 0 or
    // above; StringValue(1004, -1, -1, -1) filters on config_id = 1004 alone.
    if (configId > 0) {
        sql += "  and config_id = " + Number(configId);
    }
    if (branch >= 0) {
        sql += "  and l_branch_id = " + Number(branch);
    }
    if (operatorCode >= 0) {
        sql += "  and l_op_code = " + Number(operatorCode);
    }
    if (project >= 0) {
        sql += "  and l_project_id = " + Number(project);
    }
    sql += " set transaction isolation level read committed ";
    auto answer = QueryReferenceSql(sql);
    auto& rows = answer->GetSection(0);
    // No row gives an empty text; with several rows, the first the server returns is taken, as the
    // query has no order by.
    if (rows.RowCount() < 1) {
        return {};
    }
    rows.First();
    return RowText(rows, "str_config");
}

std::int32_t TSysConfig::IntegerValue(std::int32_t configId, std::int32_t branch,
                                      std::int32_t operatorCode, std::int32_t project) const {
    // Every argument becomes a condition, -1 included, so a -1 here matches only rows stored with
    // -1.
    auto answer = QueryReferenceSql(
        " set transaction isolation level read uncommitted  select int_config  from "
        "derezuze2..sysconfig a where config_id = " +
        Number(configId) + "   and l_branch_id = " + Number(branch) +
        "   and l_op_code = " + Number(operatorCode) + "   and l_project_id = " + Number(project) +
        " set transaction isolation level read committed ");
    auto& rows = answer->GetSection(0);
    // No matching row gives 0, the same as a stored 0.
    if (rows.RowCount() < 1) {
        return 0;
    }
    rows.First();
    return RowInt(rows, "int_config");
}

void FillDepartmentList(StringList& list, char separator, char kind) {
    list.clear();
    // '0' keeps kind 0, '1' keeps every other kind, and any other character leaves no where
    // clause.
    const std::string filter = kind == '0'   ? " where c_department_kind = '0' "
                               : kind == '1' ? " where c_department_kind != '0' "
                                             : "";
    auto answer = QueryReferenceSql(
        " set transaction isolation level read uncommitted  select l_department_no, "
        "vc_department_no, vc_department_name  from derezuze2..departmentinfo " +
        filter + " order by l_department_no  set transaction isolation level read committed ");
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        list.push_back(RowText(rows, "l_department_no") + separator +
                       RowText(rows, "vc_department_name"));
    }
}

void FillOperatorProjectList(const TOperator& op, StringList& list, char separator, int viewFlag) {
    list.clear();
    try {
        // viewFlag 0 takes project names from vprojectview; any other value takes them from
        // project.
        const std::string select =
            viewFlag == 0 ? " SELECT b.l_project_id, b.vc_project_name FROM derezuze2..opprojects "
                            "a, derezuze2..vprojectview b "
                          : " SELECT b.l_project_id, b.vc_project_name FROM derezuze2..opprojects "
                            "a, derezuze2..project b ";
        auto answer =
            QueryReferenceSql(select + "      WHERE a.l_op_code = " + Number(op.OperatorCode()) +
                              "       and a.l_project_id = b.l_project_id ");
        auto& rows = answer->GetSection(0);
        for (rows.First(); !rows.Eof(); rows.Next()) {
            std::string line =
                RowText(rows, "l_project_id") + separator + RowText(rows, "vc_project_name");
            // A line already in the list is skipped, so a project joined twice appears once.
            if (std::find(list.begin(), list.end(), line) == list.end()) {
                list.push_back(std::move(line));
            }
        }
        // The sort splits lines on '|' whatever separator was passed in.
        SortByField(list, 0, '|', '0');
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, "读取柜员可操作项目出错："_gbk + error.what());
    }
}

void FillAssetGroupList(StringList& list, char separator) {
    TFuncBase request;
    request.FunctionNo = 5190;
    auto& section = request.Request->GetSection(0);
    section.SetRange(7, 1);
    AddOperatorFields(section);
    // The three fields follow the operator fields, and their values go in the same order: 0, 0 and
    // an empty asset-group id.
    for (const char* name : {"l_menu_id", "l_action_in", "vc_assetgroup_id"}) {
        section.AddField(name);
    }
    AddOperatorValues(section);
    section.AddValue(std::int32_t{0});
    section.AddValue(std::int32_t{0});
    section.AddValue(std::string());
    // A failure throws before the list is cleared, so the caller's list stays as it was.
    if (!request.Execute()) {
        throw Error(request.ErrorText);
    }
    list.clear();
    auto& rows = request.Answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        list.push_back(RowText(rows, "l_assetgroup_id") + separator +
                       RowText(rows, "vc_assetgroup_name"));
    }
}

std::optional<std::int32_t> CodePrefixId(std::string_view exchangeType, bool moneyMarketFund) {
    // Interbank bonds share one prefix whatever the money-market flag; the two fund exchanges use
    // a separate id for money-market funds, so ("6", true) gives 1011.
    if (exchangeType == kInterbankExchange) {
        return kInterbankBondPrefixId;
    }
    if (exchangeType == kOffExchangeFunds) {
        return moneyMarketFund ? kOffExchangeMoneyFundPrefixId : kOffExchangeFundPrefixId;
    }
    if (exchangeType == kFundRegistrar) {
        return moneyMarketFund ? kRegistrarMoneyFundPrefixId : kRegistrarFundPrefixId;
    }
    return std::nullopt;
}

std::string CodePrefixes::Of(std::string_view exchangeType, bool moneyMarketFund) {
    const auto configId = CodePrefixId(exchangeType, moneyMarketFund);
    if (!configId) {
        return {};
    }
    // Each id is fetched once per object with every other condition dropped; an empty text is
    // cached too and is not asked again.
    auto found = values_.find(*configId);
    if (found == values_.end()) {
        found =
            values_.emplace(*configId, TSysConfig::Instance().StringValue(*configId, -1, -1, -1))
                .first;
    }
    return found->second;
}

}  // namespace vesk
