#pragma once

#include <array>
#include <string>

#include "common/strutils.h"
#include "export/nc_settings.h"

// The 用友NC page of the task settings dialog ("用友NC接口配置", task code "9"): the date range,
// projects, departments and five file name patterns of the NC export, in DaRezur.INI
// [InterfaceFile5]. The keys, their defaults and how they are stored belong to the export's
// settings (export/nc_settings.h); the page adds its controls and labels, field for field in the
// order of kNcExportKeys.
namespace vesk {

struct NcPageField {
    const char* control;  // the field's name; the file fields have a "..." button besides
    const char* label;
};

inline constexpr std::array<NcPageField, kNcExportKeys.size()> kNcPageFields = {{
    {"edtStartDate", "开始日期"},
    {"edtEndDate", "结束日期"},
    {"hccmProject", "项目编号"},
    {"hccmDepartment", "营业部号"},
    {"edt1", "证券代码表"},
    {"edt2", "回购交易表"},
    {"edt3", "资金存取表"},
    {"edt4", "上海行情表"},
    {"edt5", "深圳行情表"},
}};

enum NcPageIndex : std::size_t {
    kNcStartDate = kNcStartDateKey,
    kNcEndDate = kNcEndDateKey,
    kNcProject = kNcProjectKey,
    kNcDepartment = kNcDepartmentKey,
    kNcFirstFile = kNcFirstFileKey,
};

using NcPageTexts = NcExportTexts;

// The nine keys; a missing date is today as YYYYMMDD, anything else missing is empty.
NcPageTexts ReadNcPage();
// Writes the nine texts. The project and department texts are the codes ticked in the page's
// lists; codes stored before that the lists do not show (another operator's projects, a closed
// department) are kept after them, as the operator could not untick them. Raises Error, and
// leaves DaRezur.INI unchanged, when a date is not a real YYYYMMDD, a list is longer than the
// export can send, or the file could not be written.
void WriteNcPage(const NcPageTexts& texts);

// The items of the page's lists, code "|" name: the current operator's projects, and all
// departments. Empty when the back office cannot list them.
StringList NcProjectItems();
StringList NcDepartmentItems();

// `chosen` (codes joined by ",") followed by the codes of `stored` that no item of `shownItems`
// (code "|" name) carries, each once, in their stored order.
std::string WithHiddenCodes(const std::string& chosen, const std::string& stored,
                            const StringList& shownItems);

}  // namespace vesk
