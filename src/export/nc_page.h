#pragma once

#include <array>
#include <string>

// The 用友NC page of the task settings dialog ("用友NC接口配置", task code "9"): the date range,
// projects, departments and five file name patterns of the NC export, in DaRezur.INI
// [InterfaceFile5].
namespace vesk {

struct NcPageField {
    const char* control;  // the field's name; the file fields have a "..." button besides
    const char* label;
    const char* key;
};

inline constexpr std::array<NcPageField, 9> kNcPageFields = {{
    {"edtStartDate", "开始日期", "StartDate"},
    {"edtEndDate", "结束日期", "EndDate"},
    {"hccmProject", "项目编号", "Project"},
    {"hccmDepartment", "营业部号", "Department"},
    {"edt1", "证券代码表", "file1"},
    {"edt2", "回购交易表", "file2"},
    {"edt3", "资金存取表", "file3"},
    {"edt4", "上海行情表", "file6"},
    {"edt5", "深圳行情表", "file7"},
}};

enum NcPageIndex { kNcStartDate, kNcEndDate, kNcProject, kNcDepartment, kNcFirstFile };

using NcPageTexts = std::array<std::string, kNcPageFields.size()>;

// The nine keys; a missing date is today as YYYYMMDD, anything else missing is empty.
NcPageTexts ReadNcPage();
// Writes the nine texts as they stand. Raises Error when DaRezur.INI could not be written; the
// file is then unchanged.
void WriteNcPage(const NcPageTexts& texts);

}  // namespace vesk
