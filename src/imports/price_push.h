#pragma once

#include <cstdint>
#include <string>

// The fund and bond imports hand every price to the back office as one request: a fund net value
// as function 6166, an interbank bond quote as function 1202. A failure is written to the task
// log as one 错误 line (the back office's error_info + "[" + error_no + "]", or the middleware's
// own text) and gives false; nothing is raised.
namespace vesk {

class TTransMission;

bool PushFundPrice(TTransMission& window, std::int32_t date, const std::string& stockCode,
                   const std::string& exchangeType, const std::string& stockType, double netValue,
                   const std::string& stockName);

bool PushBondQuote(TTransMission& window, const std::string& exchangeType,
                   const std::string& stockCode, double lastPrice, double businessBalance,
                   double businessAmount);

}  // namespace vesk
