#pragma once

namespace vesk {

class TTransMission;
struct TMission;

// Imports the task's workbook (its path with the date placeholders expanded for today, the file
// the start checked; the dispatcher calls this for a path ending in ".xls" or ".XLS"): interbank
// bond basic information ("1"), open-end fund basic information ("2"), interbank bond quotes
// ("3") and open-end fund net values ("4"), each laid out by its template in VESK.ini. Writes the
// start line, a line per rejected row, and always the summary
// ",数据导入完成,成功条数=n,失败条数=m". A row is rejected, counted as failed, by its checks and by
// a value it cannot take: a number that is no number by the imports' one rule (an empty cell takes
// the kind's default), or a formula without a saved result; a formula without a saved result in the
// key column ends the rows as an empty key does. A row whose text lost characters GBK lacks gets a
// 提示 line naming the columns. Rows that still have a key past the template's EndRow are one 错误
// line. Any other error inside a row ends the import with the kind's exception line and a line
// naming the row and the error. Errors of the configuration lookups before the first row are raised
// after the summary, to the dispatcher.
void ImportExcelFile(TTransMission& window, TMission& mission);

}  // namespace vesk
