/*
 * Reads and writes the NC page's nine texts through the export settings in the file OrganIni
 * returns, and on writing keeps any stored project or department codes the page's lists could not
 * show. WriteNcPage checks the dates, reads the stored texts again, merges each list's hidden
 * codes through WithHiddenCodes, checks the merged lengths and writes once. The list items come
 * from NcProjectItems and NcDepartmentItems, whose codes are the text before the first '|'.
 */
#include "export/nc_page.h"

#include <algorithm>

#include "common/ini_file.h"
#include "common/strutils.h"
#include "context/host.h"
#include "context/reference_data.h"

namespace vesk {
namespace {

constexpr char kCodeSeparator = ',';

// Splits on ',', trims each piece and drops empty ones: "a, ,b," gives {"a","b"} and an empty text
// gives no codes; looping while start <= size reads the piece after the last separator.
StringList Codes(const std::string& text) {
    StringList codes;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(kCodeSeparator, start), text.size());
        std::string code = Trim(text.substr(start, end - start));
        if (!code.empty()) {
            codes.push_back(std::move(code));
        }
        start = end + 1;
    }
    return codes;
}

}  // namespace

NcPageTexts ReadNcPage() {
    return ReadNcExportTexts(OrganIni(), TodayAsInt());
}

void WriteNcPage(const NcPageTexts& texts) {
    CheckNcDates(texts[kNcStartDate], texts[kNcEndDate]);
    // The stored texts are read before writing so that codes stored earlier can be carried over.
    const NcPageTexts before = ReadNcPage();
    NcPageTexts stored = texts;
    stored[kNcProject] = WithHiddenCodes(texts[kNcProject], before[kNcProject], NcProjectItems());
    stored[kNcDepartment] =
        WithHiddenCodes(texts[kNcDepartment], before[kNcDepartment], NcDepartmentItems());
    // Lengths are checked after the merge, as the hidden codes count towards kNcListLimit too.
    CheckNcLists(stored[kNcProject], stored[kNcDepartment]);
    WriteNcExportTexts(OrganIni(), stored);
}

StringList NcProjectItems() {
    StringList items;
    if (const TOperator* op = HostContext().operatorObject) {
        FillOperatorProjectList(*op, items, '|', 0);
    }
    return items;
}

StringList NcDepartmentItems() {
    StringList items;
    try {
        FillDepartmentList(items, '|', ' ');
    } catch (const std::exception&) {
        // Nothing is known to be shown, so every stored department is kept.
        items.clear();
    }
    return items;
}

std::string WithHiddenCodes(const std::string& chosen, const std::string& stored,
                            const StringList& shownItems) {
    StringList shown;
    for (const std::string& item : shownItems) {
        shown.push_back(Trim(GetField(item, 0, '|')));
    }
    StringList codes = Codes(chosen);
    const auto has = [](const StringList& list, const std::string& code) {
        return std::find(list.begin(), list.end(), code) != list.end();
    };
    // A stored code that is shown but no longer chosen is dropped; duplicates are skipped because
    // `codes` grows. Chosen "A", stored "B,A,C,C", shown {A,B} gives "A,C".
    for (std::string& code : Codes(stored)) {
        if (!has(shown, code) && !has(codes, code)) {
            codes.push_back(std::move(code));
        }
    }
    std::string text;
    for (const std::string& code : codes) {
        text += (text.empty() ? "" : std::string(1, kCodeSeparator)) + code;
    }
    return text;
}

}  // namespace vesk
