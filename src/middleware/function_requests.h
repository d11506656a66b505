#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "middleware/packet.h"

// Numbered business functions of the back office. Every request identifies the operator with the
// leading fields taken from the host context (operator code, password, station, and for batch and
// export requests the branch and the interface version).
namespace vesk {

// The generic function request: the caller fills section 0 of Request, Execute sends it with the
// long Put and waits for the answer of the same function.
class TFuncBase {
  public:
    TFuncBase();
    // True on success (Answer then holds the answer). Never raises: on failure ErrorText starts
    // with "执行" + FunctionNo + "错".
    bool Execute();

    std::string ErrorText;
    std::int32_t ReturnCode = 0;  // -2 while under way
    std::int32_t FunctionNo = 6900;
    std::unique_ptr<TPack> Request;
    std::int32_t SendTime = 20;
    std::int32_t WaitTime = 60;
    std::unique_ptr<TUnpack> Answer;
};

// Who hears of a failure: '0' communication failures and refusals, '1' communication failures
// only, anything else nobody (the caller reads ReturnCode and ErrorText).
constexpr char kReportAll = '0';
constexpr char kReportCommunication = '1';
constexpr char kReportNone = '2';

// The leading fields of a request that names its operator: version (1), l_op_code,
// vc_op_password and l_station_no, with their values from the host context.
void AddOperatorFields(TPackSection& section);
void AddOperatorValues(TPackSection& section);

// The error number of a refusal: error_no of the answer's row, or the return code itself where the
// function sends no error_no.
std::string RefusalNumber(const TUnpackSection& rows, std::int32_t returnCode);

// The interface-export request (function 6293).
class TFunc6293 {
  public:
    TFunc6293();
    // Returns the return code (-1 when the exchange failed and the mode reports nothing). Raises
    // Error for what the report mode says to report.
    std::int32_t Execute();

    std::unique_ptr<TPack> Request;
    char ReportMode = kReportCommunication;
    std::int32_t SendTime = 60;
    std::int32_t WaitTime = 120;
    std::unique_ptr<TUnpack> Answer;

    std::int32_t l_op_code = 0;
    std::string vc_op_password;
    std::int32_t l_station_no = 0;
    std::int32_t l_menu_id = 0;
    std::int32_t l_action_in = 0;
    std::string vc_validproject;
    std::int32_t l_start_date = 0;
    std::int32_t l_end_date = 0;
    char c_interface_type = 0;
    char c_sub_kind = 0;
    std::string vc_department_id;
    std::int32_t l_sum_flag = 0;
};

// One result of a batch: the record count and error_info (empty on success) of an answer row.
struct TResultEntry {
    std::int32_t l_record_count = 0;
    std::string error_info;  // at most 255
};
using TResultList = std::vector<TResultEntry>;

// Longest column text of a batch; callers page their records so that every column fits.
constexpr std::size_t kBatchColumnLimit = 8000;

// What became of a record offered to a batch page.
struct TAddOutcome {
    enum Kind {
        Added,
        PageFull,  // fits an empty page: send this page and offer the record to the next one
        Refused,   // can never be sent (see AddRecord); `refusal` says why
    };
    Kind kind = Added;
    std::string refusal;  // GBK, for Refused
};

// The push record of a batch request. Each column text holds one value per record, each value
// followed by "|"; all columns hold the same records in the same order.
struct TPushRecord {
    std::uint8_t leading = 1;  // set by the callers, not sent
    std::int32_t l_op_code = 0;
    std::string vc_op_password;  // at most 128
    std::int32_t l_station_no = 0;
    std::int32_t l_action_in = 0;
    std::int32_t l_branch_id = 0;
    std::vector<std::string> columns;
    std::int32_t l_record_count = 0;

    // A record whose operator fields come from the host context, with `columnCount` empty columns.
    static TPushRecord ForHost(std::size_t columnCount);
    // Appends one record (one value per column) unless a column would grow beyond the limit
    // (PageFull). A record that no page can carry is Refused and the page stays as it was: a value
    // holding the separator "|" (it would shift every later value of its column) or a value too
    // long for an empty column. Throws Error when the number of values is not the column count.
    TAddOutcome AddRecord(const std::vector<std::string>& values);
};

// The module-wide batch lock: re-entrant, held from before a batch packet is built until its
// answer has been handled, dialogs included, so that no two batches interleave.
std::recursive_mutex& BatchLock();

// Batch push requests 3098 (securities), 3100 (bond properties), 3198 (securities with other type).
class TBatchFunc {
  public:
    // Copies `record` whole; its columns must match the function's.
    void SetRecord(const TPushRecord& record);
    // Returns the return code; never raises.
    std::int32_t Execute();

    std::int32_t ReturnCode = 0;
    std::string ErrorText;
    std::unique_ptr<TPack> Request;
    char ReportMode = kReportAll;
    std::int32_t SendTime = 60;
    std::int32_t WaitTime = 120;
    std::unique_ptr<TUnpack> Answer;
    TResultList Results;

    std::int32_t FunctionNo() const { return functionNo_; }
    const std::vector<std::string>& ColumnNames() const { return columnNames_; }

  protected:
    TBatchFunc(std::int32_t functionNo, std::vector<std::string> columnNames);

  private:
    void BuildRequest();
    void HandleAnswer();

    std::int32_t functionNo_;
    std::vector<std::string> columnNames_;
    TPushRecord record_;
};

class TFunc3098 : public TBatchFunc {
  public:
    TFunc3098();
};
class TFunc3100 : public TBatchFunc {
  public:
    TFunc3100();
};
class TFunc3198 : public TBatchFunc {
  public:
    TFunc3198();
};

// The values of one security for the stock-code request (6118).
struct StockCodeValues {
    std::string vc_stock_code;
    std::string vc_stock_name;
    std::int32_t l_publish_company_id = 0;
    std::string c_exchange_type;
    std::string vc_report_code;
    std::string c_stock_type;
    std::string c_stop;
    double en_uplimited_ratio = 0;
    double en_downlimited_ratio = 0;
    double en_uplimited_price = 0;
    double en_downlimited_price = 0;
    std::int32_t l_uplimited_amount = 0;
    std::int32_t l_downlimited_amount = 0;
    double en_last_price = 0;
    std::string vc_frozen_code;
    std::string vc_relative_code;
    std::int32_t l_total_amount = 0;
    std::int32_t l_turnover_amount = 0;
    double en_repay_year = 0;
    std::string c_stock_group;
    double en_instant_price = 0;
    double en_stock_assetratio = 0;
    double en_net_value = 0;
    double en_income = 0;
    std::string vc_assistant_code;
    double en_face_value = 0;
    std::string c_other_type;
};

// Stock-code request (6118) and share-capital request (6121): true on success; any failure is
// shown in an error box and gives false. They never raise.
bool RequestStockCode(std::int32_t date, const StockCodeValues& values);
bool RequestShareCapital(const std::string& stockCode, const std::string& exchangeType,
                         std::int32_t totalAmount, std::int32_t turnoverAmount);
// The share-capital request without the box: throws Error with the failure's text, for callers
// that send many rows and report their failures together.
void SendShareCapital(const std::string& stockCode, const std::string& exchangeType,
                      std::int32_t totalAmount, std::int32_t turnoverAmount);

// Raised by LookupStockCode when the back office lists no matching security, so that a caller
// can fall back to a code of its own while any other failure still ends its work.
class StockCodeNotListed : public Error {
  public:
    using Error::Error;
};

// Internal stock code (trimmed) of a report code on an exchange: the first the back office lists
// when the report code is empty. Throws StockCodeNotListed "证券代码[report code]不存在" when
// nothing matches, and Error with the request's text ("执行6900错" + the reason) when the request
// fails.
std::string LookupStockCode(std::string_view exchangeType, std::string_view reportCode);

}  // namespace vesk
