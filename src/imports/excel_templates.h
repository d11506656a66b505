#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where an Excel import finds its data in a workbook: first and last row, and the column of every
// value, one section of VESK.ini per import kind. Rows and columns are 1-based. Every key reads as
// an integer; a missing key or a text that is no integer gives the default: BeginRow 1, EndRow 0
// (and an EndRow of 0, read or defaulted, means 10000), every column 30. The loaders read the file
// as it is now, so an edit applies to the next import.
namespace vesk {

struct FundPriceTemplate {  // [FundPriceXLS], open-end fund net values ("4")
    std::int32_t BeginRow = 1;
    std::int32_t EndRow = 10000;
    std::int32_t StockCodeCol = 30;
    std::int32_t JJJCCol = 30;
    std::int32_t JJJZCol = 30;
    std::int32_t ExchangeTypeCol = 30;
    std::int32_t DateCol = 30;
};

struct FundInfoTemplate {  // [FundInfoXLS], open-end fund basic information ("2")
    std::int32_t BeginRow = 1;
    std::int32_t EndRow = 10000;
    std::int32_t JJDMCol = 30;
    std::int32_t JJJCCol = 30;
    std::int32_t JJQCCol = 30;
    std::int32_t TGSCCol = 30;
    std::int32_t TZFLCol = 30;
    std::int32_t FXFLCol = 30;
    std::int32_t JJGSCol = 30;
    std::int32_t TALXCol = 30;
};

struct BondInfoTemplate {  // [BondInfoXLS], interbank bond basic information ("1")
    std::int32_t BeginRow = 1;
    std::int32_t EndRow = 10000;
    std::int32_t ZQDMCol = 30;
    std::int32_t JSRQCol = 30;
    std::int32_t QXRQCol = 30;
    std::int32_t SSRQCol = 30;
    std::int32_t ZQQXCol = 30;
    std::int32_t FXJGCol = 30;
    std::int32_t ZQMECol = 30;
    std::int32_t ZNLLCol = 30;
    std::int32_t JXTSCol = 30;
    std::int32_t PXJGCol = 30;
    std::int32_t JYSCCol = 30;
    std::int32_t ZQJCCol = 30;
    std::int32_t ZQQCCol = 30;
    std::int32_t ZQLXCol = 30;
    std::int32_t FXRHCol = 30;
};

struct BondPriceTemplate {  // [BondPriceXLS], interbank bond quotes ("3")
    std::int32_t BeginRow = 1;
    std::int32_t EndRow = 10000;
    std::int32_t ZQDMCol = 30;
    std::int32_t JYSCCol = 30;
    std::int32_t ZQJCCol = 30;
    std::int32_t ZXJCol = 30;
    std::int32_t CJSLCol = 30;
    std::int32_t CJJECol = 30;
    std::int32_t JYRQCol = 30;
};

// Each reads its section of VESK.ini in the program folder.
FundPriceTemplate LoadFundPriceTemplate();
FundInfoTemplate LoadFundInfoTemplate();
BondInfoTemplate LoadBondInfoTemplate();
BondPriceTemplate LoadBondPriceTemplate();

// --- 模板设置 (TfrmExcelSet): the FundPriceXLS template as the dialog edits it -----------------

struct TemplateField {
    std::string key;      // "BeginRow"
    std::string caption;  // GBK, "起始行"
};

// The dialog's seven fields in the order it writes them.
const std::vector<TemplateField>& FundPriceTemplateFields();

// FormShow: the stored texts of the seven keys, each empty when the key is missing.
std::vector<std::string> ReadFundPriceTemplateTexts();

// OK: writes the fields in order, each trimmed and converted to an integer, in one checked
// rewrite of VESK.ini. The first that is no integer (empty, not a number, out of range) stops the
// writing with Error("更新excel配置文件出错：" + the reason); the keys before it are written. A
// write the system refuses raises Error("更新excel配置文件出错：" + its reason) and leaves the
// file as it was.
void WriteFundPriceTemplate(const std::vector<std::string>& texts);

}  // namespace vesk
