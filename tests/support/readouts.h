#pragma once

#include <string>
#include <vector>

// What tests read back from the module: log lines and answer rows as comparable texts.
namespace vesk {
class TTaskLog;
class TUnpackSection;
}  // namespace vesk

namespace vesk::test {

// The log's lines as "type text", GBK as they were logged.
std::vector<std::string> LogLines(const TTaskLog& log);
// The same in UTF-8.
std::vector<std::string> Utf8LogLines(const TTaskLog& log);

// The rows of an answer from its first row on, as UTF-8 lines whose values are joined by "|".
std::vector<std::string> JoinedRows(TUnpackSection& rows);

}  // namespace vesk::test
