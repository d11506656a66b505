#pragma once

#include <string>

namespace vesk {

class TTransMission;

// One weight record of function 7131.
struct IndexWeight {
    int action = 1;  // 3 clears the stored weights, 1 adds one
    std::string indexCode;
    char indexExchangeType = '1';
    char stockExchangeType = '1';
    std::string stockCode;
    double stockAmount = 0;
    double totalAmount = 0;
    double currencyAmount = 0;
    double nextOpenPrice = 0;
};

// Sends one 7131 request. True on success; on failure false with the request's error text in
// `errorText` when given. Never raises and shows nothing.
bool PushIndexWeight(const IndexWeight& weight, std::string* errorText = nullptr);

// Task "A": imports the 中证指数 component weights of the workbook at `path` (date placeholders
// already expanded) with the window's [Component] layout. Clears the stored weights first, then
// sends one weight per row until the index code column is empty (or a formula without a saved
// result). A workbook that cannot be opened is shown in a message box and logged as an 错误 line,
// and nothing is sent; a row with an amount that is no number (an empty one is 0) or a formula
// without a saved result, or a weight the back office refuses, is an 错误 line naming the row's
// index and stock, and the rows after it still go; text that lost characters GBK lacks is a 提示
// line. Any other error inside a row ends the loop with the box "数据导入时发生异常!". Always
// ends with "中证指数导入完成".
void ImportIndexWeights(TTransMission& window, const std::string& path);

}  // namespace vesk
