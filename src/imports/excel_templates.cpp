/*
 * Reads the import templates from the task's ini file and lets the template dialog edit the
 * fund-price template. Each loader passes LoadTemplate its section and a list pairing keys with
 * members, so one routine reads every template. That routine reads BeginRow, EndRow and each
 * column with fixed defaults, and turns an EndRow of 0 into 10000. The dialog functions share
 * kFundPriceSection with the loader, read the seven keys as raw texts in the order
 * FundPriceTemplateFields gives, and write them back as integers in one checked rewrite.
 */
#include "imports/excel_templates.h"

#include <utility>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/whole_integer.h"
#include "tasks/mission.h"

namespace vesk {
namespace {

constexpr std::int32_t kDefaultBeginRow = 1;
// A missing EndRow reads as 0 and becomes kEndRowWhenZero below, so an absent key and an explicit
// 0 both mean row 10000.
constexpr std::int32_t kDefaultEndRow = 0;
constexpr std::int32_t kEndRowWhenZero = 10000;
constexpr std::int32_t kDefaultColumn = 30;

// Reads a template's keys in their order: BeginRow, EndRow, then the columns.
template <typename Template>
Template LoadTemplate(
    const char* section,
    const std::vector<std::pair<const char*, std::int32_t Template::*>>& columns) {
    const IniFile ini(MissionIniPath());
    Template result;
    result.BeginRow = ini.ReadInteger(section, "BeginRow", kDefaultBeginRow);
    result.EndRow = ini.ReadInteger(section, "EndRow", kDefaultEndRow);
    // Only 0 is replaced; a negative EndRow is kept as read.
    if (result.EndRow == 0) {
        result.EndRow = kEndRowWhenZero;
    }
    for (const auto& [key, member] : columns) {
        // The pointer to member picks which field of the template this key fills.
        result.*member = ini.ReadInteger(section, key, kDefaultColumn);
    }
    return result;
}

// Shared by the loader and the dialog functions, so that both address the same section.
const char* const kFundPriceSection = "FundPriceXLS";

}  // namespace

FundPriceTemplate LoadFundPriceTemplate() {
    using T = FundPriceTemplate;
    return LoadTemplate<T>(kFundPriceSection, {{"StockCodeCol", &T::StockCodeCol},
                                               {"JJJCCol", &T::JJJCCol},
                                               {"JJJZCol", &T::JJJZCol},
                                               {"ExchangeTypeCol", &T::ExchangeTypeCol},
                                               {"DateCol", &T::DateCol}});
}

FundInfoTemplate LoadFundInfoTemplate() {
    using T = FundInfoTemplate;
    return LoadTemplate<T>("FundInfoXLS", {{"JJDMCol", &T::JJDMCol},
                                           {"JJJCCol", &T::JJJCCol},
                                           {"JJQCCol", &T::JJQCCol},
                                           {"TGSCCol", &T::TGSCCol},
                                           {"TZFLCol", &T::TZFLCol},
                                           {"FXFLCol", &T::FXFLCol},
                                           {"JJGSCol", &T::JJGSCol},
                                           {"TALXCol", &T::TALXCol}});
}

BondInfoTemplate LoadBondInfoTemplate() {
    using T = BondInfoTemplate;
    return LoadTemplate<T>("BondInfoXLS", {{"ZQDMCol", &T::ZQDMCol},
                                           {"JSRQCol", &T::JSRQCol},
                                           {"QXRQCol", &T::QXRQCol},
                                           {"SSRQCol", &T::SSRQCol},
                                           {"ZQQXCol", &T::ZQQXCol},
                                           {"FXJGCol", &T::FXJGCol},
                                           {"ZQMECol", &T::ZQMECol},
                                           {"ZNLLCol", &T::ZNLLCol},
                                           {"JXTSCol", &T::JXTSCol},
                                           {"PXJGCol", &T::PXJGCol},
                                           {"JYSCCol", &T::JYSCCol},
                                           {"ZQJCCol", &T::ZQJCCol},
                                           {"ZQQCCol", &T::ZQQCCol},
                                           {"ZQLXCol", &T::ZQLXCol},
                                           {"FXRHCol", &T::FXRHCol}});
}

BondPriceTemplate LoadBondPriceTemplate() {
    using T = BondPriceTemplate;
    return LoadTemplate<T>("BondPriceXLS", {{"ZQDMCol", &T::ZQDMCol},
                                            {"JYSCCol", &T::JYSCCol},
                                            {"ZQJCCol", &T::ZQJCCol},
                                            {"ZXJCol", &T::ZXJCol},
                                            {"CJSLCol", &T::CJSLCol},
                                            {"CJJECol", &T::CJJECol},
                                            {"JYRQCol", &T::JYRQCol}});
}

// Built once on first use. Its order (BeginRow, EndRow, then the columns as the loader lists them)
// is the order of the texts read and written.
const std::vector<TemplateField>& FundPriceTemplateFields() {
    static const std::vector<TemplateField> fields = {
        {"BeginRow", Gbk("起始行")},         {"EndRow", Gbk("结束行")},
        {"StockCodeCol", Gbk("基金代码列")}, {"JJJCCol", Gbk("基金简称列")},
        {"JJJZCol", Gbk("基金净值列")},      {"ExchangeTypeCol", Gbk("交易类别列")},
        {"DateCol", Gbk("修改日期列")},
    };
    return fields;
}

std::vector<std::string> ReadFundPriceTemplateTexts() {
    const IniFile ini(MissionIniPath());
    std::vector<std::string> texts;
    for (const auto& field : FundPriceTemplateFields()) {
        // Entry i of the result belongs to field i, and is an empty string when the key is
        // missing.
        texts.push_back(ini.ReadString(kFundPriceSection, field.key, ""));
    }
    return texts;
}

void WriteFundPriceTemplate(const std::vector<std::string>& texts) {
    const auto& fields = FundPriceTemplateFields();
    IniFile::SectionValues values{kFundPriceSection, {}};
    std::string refusal;
    // The loop stops at the first text that is not an integer, so the later fields are neither
    // checked nor written.
    for (std::size_t i = 0; i < fields.size() && refusal.empty(); ++i) {
        // A texts vector shorter than the fields gives an empty text, which is refused like any
        // other non-integer.
        const std::string text = Trim(i < texts.size() ? texts[i] : std::string());
        if (const auto value = WholeInteger(text)) {
            // The stored value is the integer as to_string prints it, not the typed text.
            values.values.emplace_back(fields[i].key, std::to_string(*value));
        } else {
            refusal = fields[i].caption + "[" + text + Gbk("]不是有效的整数");
        }
    }
    // The write is checked: a file the system refuses (read-only, a folder in its place) is
    // an error the dialog shows, not a success.
    try {
        // When the very first field is refused, nothing is written and only the refusal is raised.
        if (!values.values.empty()) {
            IniFile(MissionIniPath()).WriteChecked({values});
        }
    } catch (const std::exception& error) {
        throw Error(Gbk("更新excel配置文件出错：") + error.what());
    }
    // Raised after the write, so the fields before the refused one are kept; a failed write is
    // raised first and takes the refusal's place.
    if (!refusal.empty()) {
        throw Error(Gbk("更新excel配置文件出错：") + refusal);
    }
}

}  // namespace vesk
