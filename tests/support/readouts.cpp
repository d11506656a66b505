/*
 * Turns a task log and answer sections into string vectors that tests can compare. LogLines keeps
 * the logged bytes as they are, Utf8LogLines converts each of those lines, and JoinedRows walks a
 * section row by row.
 */
#include "support/readouts.h"

#include "common/text.h"
#include "middleware/packet.h"
#include "tasks/task_log.h"

namespace vesk::test {

std::vector<std::string> LogLines(const TTaskLog& log) {
    std::vector<std::string> lines;
    for (const LogLine& line : log.Lines()) {
        lines.push_back(line.type + " " + line.text);
    }
    return lines;
}

std::vector<std::string> Utf8LogLines(const TTaskLog& log) {
    std::vector<std::string> lines = LogLines(log);
    for (std::string& line : lines) {
        line = Utf8(line);
    }
    return lines;
}

std::vector<std::string> JoinedRows(TUnpackSection& rows) {
    std::vector<std::string> lines;
    // Starting at First moves the section's cursor, so the caller's position is lost. Fields are
    // read in declared order; for example, values 1 and 2 give "1|2", with no separator before the
    // first value.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::string line;
        for (std::size_t i = 0; i < rows.Fields().size(); ++i) {
            line += (i ? "|" : "") + Utf8(rows.FieldByName(rows.Fields()[i]).GetAsString());
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace vesk::test
