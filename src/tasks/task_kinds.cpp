/*
 * Holds one constant table with the rules for each task code. TaskKindOf searches it linearly for
 * an exact match and falls back to a generic file-import kind for any code the table lacks.
 * TaskKinds exposes the table itself in its written order.
 */
#include "tasks/task_kinds.h"

#include <algorithm>
#include <array>

namespace vesk {
namespace {

using enum TaskOperation;
using enum ImportedData;

// Columns follow TaskKind's fields. "7" needs a file but hides its path, and "9" shows a path
// without needing a file.
constexpr std::array kKinds{
    // code, operation, needsFile, pathShown, page, data
    TaskKind{"1", FileImport, true, true, FamilyPage::None, BondInfo},
    TaskKind{"2", FileImport, true, true, FamilyPage::OffExchange, FundInfo},
    TaskKind{"3", FileImport, true, true, FamilyPage::None, BondQuote},
    TaskKind{"4", FileImport, true, true, FamilyPage::OffExchange, FundNetValue},
    TaskKind{"5", EntryReminder, false, false, FamilyPage::None, None},
    TaskKind{"6", WindSync, false, false, FamilyPage::WindIni, None},
    TaskKind{"7", FileImport, true, false, FamilyPage::None, None},
    TaskKind{"8", FileImport, true, true, FamilyPage::JSZ, JszNetValue},
    TaskKind{"9", NcExport, false, true, FamilyPage::NC, None},
    TaskKind{"A", IndexWeights, true, true, FamilyPage::ComponentIni, None},
};

// No table entry has an empty code, so an empty code also resolves to this fallback kind.
constexpr TaskKind kOtherKind{"", FileImport, true, true, FamilyPage::None, None};

}  // namespace

std::span<const TaskKind> TaskKinds() {
    return kKinds;
}

// The comparison is exact and case-sensitive, so "a" does not match "A" and gets the fallback
// kind.
const TaskKind& TaskKindOf(std::string_view code) {
    const auto* kind = std::find_if(kKinds.begin(), kKinds.end(),
                                    [&](const TaskKind& known) { return known.code == code; });
    return kind == kKinds.end() ? kOtherKind : *kind;
}

}  // namespace vesk
