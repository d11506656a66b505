#pragma once

#include <vector>

// The 用友NC export: a task of code "9" writes, for every working day of the range set in
// [InterfaceFile5] of DaRezur.INI, the configured text files of tables 51, 52, 53 and DBF files
// of tables 56 and 57 from the back office's interface-export function 6293.
namespace vesk {

class TTransMission;
struct TMission;

// Runs the export and logs its start and end. A refused export request writes no file for that
// day and table and logs an 错误 line naming both and the back office's error_info; the export
// then goes on. Any other failure (a communication failure, a file that cannot be written or
// replaced, a range that is not made of dates) is thrown and ends the task's run; files of the
// days before stay.
void ExportNcFiles(TTransMission& window, TMission& mission);

// The days from `startDate` to `endDate` (YYYYMMDD) without Saturdays and Sundays; none when the
// start lies after the end. Throws Error when either is not a calendar date.
std::vector<int> NcExportDays(int startDate, int endDate);

}  // namespace vesk
