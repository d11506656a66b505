/*
 * Keeps every NC table's field definitions as one static array of '|'-separated lines. On first
 * use they are converted once with Gbk into a cached list, and that list is the only source for
 * what the other functions return. NcTableDefinitions picks a table's lines by the code before the
 * first '|'. NcColumnNames goes through those lines and lower-cases the name part of each. Each
 * call scans the whole list again, so the list's order is the column order of every table.
 */
#include "export/nc_fields.h"

#include <algorithm>

#include "common/text.h"

namespace vesk {
namespace {

// Tables 54 and 55 belong to the same interface type but no file is written from them, so the
// table does not carry them. Tables 56 and 57 are prices of two kinds of securities in one layout.
constexpr const char* kDefinitions[] = {
    "51|PK_SELFSTRADE||||主键",
    "51|PK_CORP||||公司主键",
    "51|BILL_CODE||||单据号代码",
    "51|TRADE_DATE||||交易日期",
    "51|PK_OPERATIONCODE||||业务类型主键",
    "51|PK_OPERATIONNAME||||业务名称",
    "51|PK_SECURITIESCODE||||交易证券主键",
    "51|PK_SECURITIESNAME||||交易证券名称",
    "51|PK_SELFSGROUP||||业务小组主键",
    "51|PK_PARTNER||||股东账号主键",
    "51|PK_ACCOUNT||||资金账号主键",
    "51|PK_CUMANDO||||往来单位",
    "51|PK_OPERATESITE||||分户地点主键",
    "51|PK_SEAT||||席位号主键",
    "51|pk_econtract||||委托合同号",
    "51|BARGAIN_NUM||||成交数量",
    "51|BARGAIN_SUM||||成交金额",
    "51|COMMISION||||佣金",
    "51|HANDLE_FEE||||经手费",
    "51|STAMP_TAX||||印花税",
    "51|transfer_fee||||过户费",
    "51|liquidate_fee||||清算费",
    "51|OTHER_FEE||||其他费用",
    "51|FACT_SUM||||实际收付金额",
    "51|OPERATOR||||制单人",
    "51|OPERATE_DATE||||制单日期",
    "51|IF_VOUCHER||||是否录制凭证",
    "51|IF_AUDIT||||是否审核",
    "51|ASSESSOR||||审核人",
    "51|AUDIT_DATE||||审核日期",
    "51|STATE||||作废/启用",
    "51|NDEF1||||自定义金额1",
    "51|NDEF2||||自定义金额2",
    "51|NDEF3||||自定义金额3",
    "51|NDEF4||||自定义金额4",
    "51|NDEF5||||自定义金额5",
    "51|VDEF1||||自定义项1",
    "51|VDEF2||||自定义项2",
    "51|VDEF3||||自定义项3",
    "51|VDEF4||||自定义项4",
    "51|VDEF5||||自定义项5",
    "51|TS||||时间戳",
    "51|DR||||删除标志",
    "52|BILL_CODE||||单据号代码",
    "52|PK_CORP||||公司主键",
    "52|TRADE_DATE||||交易日期",
    "52|PK_OPERATIONCODE||||业务类型",
    "52|PK_OPERATIONNAME||||业务名称",
    "52|PK_ACCOUNT||||资金账号主键",
    "52|PK_PARTNER||||股东账号主键",
    "52|pk_selfsgroup||||业务小组主键",
    "52|pk_operatesite||||业务类型主键",
    "52|PK_CUMANDO||||往来单位",
    "52|PK_SEAT||||席位号主键",
    "52|PK_ECONTRA||||委托合同号",
    "52|pk_securities||||回购品种",
    "52|BARGAIN_NU||||成交数量",
    "52|BARGAIN_SU||||成交金额",
    "52|COMMISION||||佣金",
    "52|HANDLE_FEE||||经手费",
    "52|STAMP_TAX||||印花税",
    "52|OTHER_FEE||||其他费用",
    "52|FACT_SUM||||实际收付金额",
    "52|end_date||||法定到期日",
    "52|pk_repurchase||||购回主键",
    "52|backbuy_rate||||回购利息",
    "52|backbuy_sum||||购回金额",
    "52|outtrade_date||||回购日期",
    "52|pk_operator||||制单人",
    "52|operate_date||||制单日期",
    "52|pk_assessor||||审核人",
    "52|AUDIT_DATE||||审核日期",
    "52|STATE||||作废/启用",
    "52|NDEF1||||自定义金额1",
    "52|NDEF2||||自定义金额2",
    "52|NDEF3||||自定义金额3",
    "52|NDEF4||||自定义金额4",
    "52|NDEF5||||自定义金额5",
    "52|VDEF1||||自定义项1",
    "52|VDEF2||||自定义项2",
    "52|VDEF3||||自定义项3",
    "52|VDEF4||||自定义项4",
    "52|VDEF5||||自定义项5",
    "53|PK_CORP||||公司主键",
    "53|BILL_CODE||||单据号代码",
    "53|TRADE_DATE||||交易日期",
    "53|TRADE_SUM||||交易额",
    "53|OPERATIONCODE||||业务类型",
    "53|OPERATIONNAME||||业务名称",
    "53|accountcode||||资金账号主键",
    "53|accountname||||资金账号名称",
    "53|PARTNERCODE||||股东帐号",
    "53|PARTNERNAME||||股东帐号名称",
    "53|CUMANDOCCODE||||往来单位",
    "53|CUMANDOCNAME||||往来单位",
    "53|PARTNER||||",
    "53|OPERATESITE||||",
    "53|SECURITIESCODE||||证券代码",
    "53|SECURITIESNAME||||证券代码",
    "53|NDEF1||||自定义金额1",
    "53|NDEF2||||自定义金额2",
    "53|NDEF3||||自定义金额3",
    "53|NDEF4||||自定义金额4",
    "53|NDEF5||||自定义金额5",
    "53|VDEF1||||自定义项1",
    "53|VDEF2||||自定义项2",
    "53|VDEF3||||自定义项3",
    "53|VDEF4||||自定义项4",
    "53|VDEF5||||自定义项5",
    "56|vc_stoc1|C|8|0|证券代码",
    "56|ldate2|C|8|0|日期",
    "56|en_open3|N|8|3|今日开盘",
    "56|en_last4|N|8|3|收盘",
    "56|en_high5|N|8|3|最高价",
    "56|en_lowe6|N|8|3|最低价",
    "56|en_inst7|N|8|3|交易均价",
    "56|c_exch8|C|1|0|市场类别",
    "56|c_type9|C|1|0|证券类别",
    "57|vc_stoc1|C|8|0|证券代码",
    "57|ldate2|C|8|0|日期",
    "57|en_open3|N|8|3|今日开盘",
    "57|en_last4|N|8|3|收盘",
    "57|en_high5|N|8|3|最高价",
    "57|en_lowe6|N|8|3|最低价",
    "57|en_inst7|N|8|3|交易均价",
    "57|c_exch8|C|1|0|市场类别",
    "57|c_type9|C|1|0|证券类别",
};

// With no '|' at all, find returns npos and substr keeps the whole line. Example:
// "56|vc_stoc1|C|8|0|..." gives "56".
std::string_view CodeOf(std::string_view line) {
    return line.substr(0, line.find('|'));
}

}  // namespace

const StringList& NcFieldDefinitions() {
    // A function-local static is initialized exactly once, on the first call, and C++ makes that
    // initialization thread-safe. Every later call returns the same list, so a returned reference
    // stays valid for the rest of the program.
    static const StringList definitions = [] {
        StringList lines;
        for (const char* line : kDefinitions) {
            lines.push_back(Gbk(line));
        }
        return lines;
    }();
    return definitions;
}

StringList NcTableDefinitions(std::string_view code) {
    StringList lines;
    for (const std::string& line : NcFieldDefinitions()) {
        // The comparison is exact, so "5" matches no line and "51" never matches a "510..." code.
        // A code the array lacks, such as "54", gives an empty list.
        if (CodeOf(line) == code) {
            // Drops the code and its separator. Example: "51|PK_CORP||||..." becomes
            // "PK_CORP||||...", which is the name, type, length, decimals and caption order.
            lines.push_back(line.substr(code.size() + 1));
        }
    }
    return lines;
}

StringList NcColumnNames(std::string_view code) {
    StringList names;
    for (const std::string& line : NcTableDefinitions(code)) {
        // Field 0 of a table line is the name, because the code was already removed by
        // NcTableDefinitions.
        names.push_back(NcColumnName(GetField(line, 0, '|')));
    }
    return names;
}

std::string NcColumnName(std::string_view fieldName) {
    std::string name = Trim(fieldName);
    // Only 'A' to 'Z' are shifted, by plain arithmetic, so the result does not depend on the
    // locale as std::tolower would. Bytes 0x80 and above, such as GBK lead and trail bytes, are
    // left as they are. Example: " PK_SELFSTRADE " becomes "pk_selfstrade", and "pk_econtract"
    // stays the same.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
}

}  // namespace vesk
