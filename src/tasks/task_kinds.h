#pragma once

#include <span>
#include <string_view>

// The kinds of conversion task. The back office's dictionary (key 100101) lists the tasks, each a
// one-character code and a caption; what a code implies is stated here, once, and every place that
// treats a code on its own reads it from this table.
namespace vesk {

// What a run of the task does.
enum class TaskOperation {
    FileImport,     // the type of the interface file chooses the Excel or the DBF import
    EntryReminder,  // function 7814 starts the off-exchange entry reminder
    WindSync,       // the Wind information synchronisation
    NcExport,       // the 用友NC interface files
    IndexWeights,   // the 中证指数 index weights, from the workbook at the expanded path
};

// What a file import reads from each record (DBF) or row (Excel) of the task's file.
enum class ImportedData {
    None,          // nothing: the records are passed over
    BondInfo,      // interbank bond basic information
    FundInfo,      // open-end fund basic information
    BondQuote,     // interbank bond quotes
    FundNetValue,  // open-end fund net values
    JszNetValue,   // JSZ net values, turned into risk thresholds (DBF files only)
};

// The family page a task brings into the settings dialog besides the task page.
enum class FamilyPage {
    None,
    ComponentIni,  // index weight columns, VESK.ini [Component]
    WindIni,       // Wind synchronisation, VESK_WIND_BANK.ini
    OffExchange,   // the Wind page cut down to the fund type in VESK.ini
    NC,            // 用友NC interface files, DaRezur.INI [InterfaceFile5]
    JSZ,           // JSZ net-value bands, JSZNorvaneInterface.ini
};

struct TaskKind {
    std::string_view code;
    TaskOperation operation;
    // A start refuses the task when it has no path or its file does not exist. The operations
    // that read no interface file ("5", "6") and the export that writes its own ("9") need none.
    bool needsFile;
    // The settings dialog shows the path (lblPath, edtPath, btnPath). Not the same question as
    // needsFile: "9" shows a path it does not use, "7" hides one that a start still asks for.
    bool pathShown;
    FamilyPage page;
    ImportedData data;
};

// Every code with a rule of its own, in code order.
std::span<const TaskKind> TaskKinds();

// The kind of a task's code. A code without a rule of its own is a file import of records it
// does not know, whose path the dialog shows.
const TaskKind& TaskKindOf(std::string_view code);

}  // namespace vesk
