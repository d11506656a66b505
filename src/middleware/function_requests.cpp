/*
 * Builds the back office's numbered function requests, sends them over the session's communication
 * client and reads their answers. TFuncBase, TFunc6293 and TBatchFunc exchange through
 * ExchangeLong, which encodes the packet, does a long Put under the session's routing number and
 * then calls Get until the answer names the same function or Get fails. A batch request is filled
 * from a TPushRecord that AddRecord builds page by page, and TBatchFunc holds BatchLock from
 * building the packet until its answer has been handled. The single-record requests (6118, 6121)
 * put the four operator fields first and exchange through ExchangeRequest with the session's
 * branch number. Depending on the function and its report mode, a failure surfaces as an
 * exception, a return code or a message box.
 */
#include "middleware/function_requests.h"

#include <charconv>

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "middleware/comm_client.h"
#include "middleware/session.h"
#include "middleware/sql_service.h"

namespace vesk {
namespace {

// Long Put, then Get until the answer of this function arrives. A failed Get ends the wait: an
// answer that never comes must not be waited for again and again.
int ExchangeLong(TCommClient& client, std::int32_t functionNo, TPack& request,
                 std::int32_t sendTime, std::int32_t waitTime) {
    const std::string& bytes = request.EncodedBytes();
    client.Put(CurrentSession().routingNo, static_cast<std::uint16_t>(functionNo), functionNo,
               bytes.data(), static_cast<int>(bytes.size()), sendTime);
    // Each Get waits up to the full waitTime again, so a stream of answers to other functions can
    // lengthen the total wait. Whatever the last Get returned comes back: -1 for a failed Get,
    // otherwise the code of this function's answer.
    int returnCode = client.Get(waitTime);
    // Answers to other function numbers are dropped here. For example, an answer to 6118 that
    // arrives while waiting for 6900 is read and discarded, and the loop calls Get again.
    while (returnCode != -1 && client.AnswerFunction() != functionNo) {
        returnCode = client.Get(waitTime);
    }
    return returnCode;
}

// A fresh unpacker over the client's current answer buffer. Callers assign it to their Answer, so
// the unpacker from an earlier call is replaced rather than reopened.
std::unique_ptr<TUnpack> OpenAnswer(const TCommClient& client) {
    auto answer = std::make_unique<TUnpack>(true);
    answer->Open(client.AnswerBuffer(), client.AnswerLength());
    return answer;
}

// Reads error_no (or the return code) and error_info from section 0 of the answer. Callers choose
// the line break: "\r\n" for the Error raised by TFunc6293, "\n\r" for the batch message box.
std::string RefusalDetails(TUnpack& answer, std::int32_t returnCode, const char* lineBreak) {
    auto& rows = answer.GetSection(0);
    return "错误号:"_gbk + RefusalNumber(rows, returnCode) + lineBreak + "错误信息:"_gbk +
           rows.FieldByName("error_info").GetAsString();
}

// Whether `text` holds the column separator as a character of its own; the second byte of a
// double-byte character may have the separator's value and separates nothing.
bool HoldsSeparator(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lead byte that has a byte after it is consumed together with that byte, so a trail
        // byte equal to '|' is never tested as a separator.
        if (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == '|') {
            return true;
        }
    }
    return false;
}

// True for modes '0' and '1'. It decides only whether communication failures are reported;
// refusals are reported in mode '0' alone.
bool Reports(char reportMode) {
    return reportMode == kReportAll || reportMode == kReportCommunication;
}

}  // namespace

// The names here and the values from AddOperatorValues must stay in the same order, because each
// value fills the next field in turn.
void AddOperatorFields(TPackSection& section) {
    for (const char* name : {"version", "l_op_code", "vc_op_password", "l_station_no"}) {
        section.AddField(name);
    }
}

void AddOperatorValues(TPackSection& section) {
    // One copy of the session, so all four values come from the same snapshot. The version value
    // is the literal 1, whereas 6293 and the batch requests send interfaceVersion.
    const auto session = CurrentSession();
    section.AddValue(std::int32_t{1});
    section.AddValue(session.operatorCode);
    section.AddValue(session.operatorPassword);
    section.AddValue(session.stationNo);
}

std::string RefusalNumber(const TUnpackSection& rows, std::int32_t returnCode) {
    // error_no is looked up by name only when the answer has it. Otherwise the numeric return code
    // is used as text, e.g. "5".
    return rows.HasField("error_no") ? rows.FieldByName("error_no").GetAsString()
                                     : std::to_string(returnCode);
}

// --- TFuncBase ----------------------------------------------------------------------------------

TFuncBase::TFuncBase()
    : Request(std::make_unique<TPack>(true)), Answer(std::make_unique<TUnpack>(true)) {}

bool TFuncBase::Execute() {
    ErrorText.clear();
    // -2 remains if SessionClient or the exchange throws before a return code arrives.
    ReturnCode = -2;
    try {
        auto& client = SessionClient();
        ReturnCode = ExchangeLong(client, FunctionNo, *Request, SendTime, WaitTime);
        // Outcomes: -1 is a communication failure carrying the client's text. Zero or below is
        // success and is normalised to 0. Anything above zero is a refusal whose text is read from
        // the answer, which is why Answer is opened before this split.
        if (ReturnCode == -1) {
            throw Error(client.ErrorText());
        }
        Answer->Open(client.AnswerBuffer(), client.AnswerLength());
        if (ReturnCode <= 0) {
            ReturnCode = 0;
            ErrorText.clear();
            return true;
        }
        ErrorText = Answer->GetSection(0).FieldByName("error_info").GetAsString();
        // A refusal text that does not start with '[' gets the code prepended. For example, code 5
        // and error_info "abc" give "[5abc". The catch then adds "执行6900错" in front, and
        // ReturnCode keeps the 5.
        if (ErrorText.empty() || ErrorText.front() != '[') {
            ErrorText = "[" + std::to_string(ReturnCode) + ErrorText;
        }
        throw Error(ErrorText);
    } catch (const std::exception& error) {
        ErrorText = "执行"_gbk + std::to_string(FunctionNo) + "错"_gbk + error.what();
        return false;
    }
}

// --- TFunc6293 ----------------------------------------------------------------------------------

TFunc6293::TFunc6293()
    : Request(std::make_unique<TPack>(true)), Answer(std::make_unique<TUnpack>(true)) {}

std::int32_t TFunc6293::Execute() {
    auto& section = Request->GetSection(0);
    // Thirteen fields in one row. The names below and the AddValue calls that follow must keep the
    // same order and count.
    section.SetRange(13, 1);
    for (const char* name : {"version", "l_op_code", "vc_op_password", "l_station_no", "l_menu_id",
                             "l_action_in", "vc_validproject", "l_start_date", "l_end_date",
                             "c_interface_type", "c_sub_kind", "vc_department_id", "l_sum_flag"}) {
        section.AddField(name);
    }
    section.AddValue(CurrentSession().interfaceVersion);
    section.AddValue(l_op_code);
    // Strings are cut to the lengths the function accepts: 256 for the password, 255 for the
    // project and the department.
    section.AddValue(vc_op_password.substr(0, 256));
    section.AddValue(l_station_no);
    section.AddValue(l_menu_id);
    section.AddValue(l_action_in);
    section.AddValue(vc_validproject.substr(0, 255));
    section.AddValue(l_start_date);
    section.AddValue(l_end_date);
    section.AddValue(c_interface_type);
    section.AddValue(c_sub_kind);
    section.AddValue(vc_department_id.substr(0, 255));
    section.AddValue(l_sum_flag);

    // SessionClient is called outside the try, so a failure to obtain the client propagates
    // unchanged, whatever the report mode.
    auto& client = SessionClient();
    std::string failure;
    int returnCode = -1;
    try {
        returnCode = ExchangeLong(client, 6293, *Request, SendTime, WaitTime);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A thrown exchange error and a -1 return are handled alike. In modes '0' and '1' the caller
    // gets an Error with the thrown or trimmed client text; otherwise -1 comes back silently.
    if (!failure.empty() || returnCode == -1) {
        if (Reports(ReportMode)) {
            throw Error(!failure.empty() ? failure : Trim(client.ErrorText()));
        }
        return -1;
    }
    Answer = OpenAnswer(client);
    // Any code other than 0 and -1 is a refusal. It raises only in mode '0'; in other modes the
    // caller gets the code and can read Answer.
    if (returnCode != 0 && ReportMode == kReportAll) {
        throw Error(RefusalDetails(*Answer, returnCode, "\r\n"));
    }
    return returnCode;
}

// --- Batch requests -----------------------------------------------------------------------------

TPushRecord TPushRecord::ForHost(std::size_t columnCount) {
    // l_action_in and l_record_count start at 0 and leading at 1; every column starts empty, ready
    // for AddRecord.
    const auto session = CurrentSession();
    TPushRecord record;
    record.l_op_code = session.operatorCode;
    record.vc_op_password = session.operatorPassword;
    record.l_station_no = session.stationNo;
    record.l_branch_id = session.branchNo;
    record.columns.assign(columnCount, std::string());
    return record;
}

TAddOutcome TPushRecord::AddRecord(const std::vector<std::string>& values) {
    if (values.size() != columns.size()) {
        throw Error("批量记录的字段数与请求不符"_gbk);
    }
    // First pass: every value is checked before any column is touched, so a refused record leaves
    // the page exactly as it was.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (HoldsSeparator(values[i])) {
            return {TAddOutcome::Refused, "第"_gbk + std::to_string(i + 1) + "列的值["_gbk +
                                              values[i] + "]含有分隔符|"_gbk};
        }
        // The +1 counts the trailing separator. With a limit of 8000, a 7999-character value fits
        // an empty column, and an 8000-character value is refused.
        if (values[i].size() + 1 > kBatchColumnLimit) {
            return {TAddOutcome::Refused, "第"_gbk + std::to_string(i + 1) + "列的值超过"_gbk +
                                              std::to_string(kBatchColumnLimit - 1) + "个字符"_gbk};
        }
    }
    // Second pass: fit is checked for all columns before appending, so PageFull also leaves the
    // page unchanged. For example, a column holding 7990 characters and a 10-character value give
    // 7990+10+1 = 8001, which is over 8000.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (columns[i].size() + values[i].size() + 1 > kBatchColumnLimit) {
            return {TAddOutcome::PageFull, {}};
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        columns[i] += values[i] + "|";
    }
    ++l_record_count;
    // An empty brace initialiser means Added with no refusal text.
    return {};
}

std::recursive_mutex& BatchLock() {
    // A function-local static is built on first use, and its initialisation is thread-safe under
    // C++11.
    static std::recursive_mutex lock;
    return lock;
}

TBatchFunc::TBatchFunc(std::int32_t functionNo, std::vector<std::string> columnNames)
    : Request(std::make_unique<TPack>(true)),
      Answer(std::make_unique<TUnpack>(true)),
      functionNo_(functionNo),
      columnNames_(std::move(columnNames)) {}

void TBatchFunc::SetRecord(const TPushRecord& record) {
    // The column count must match columnNames_, because BuildRequest pairs names and column texts
    // by position.
    if (record.columns.size() != columnNames_.size()) {
        throw Error("批量记录的字段数与请求不符"_gbk);
    }
    record_ = record;
    // These cuts only shorten texts that are already too long. Columns grown through AddRecord
    // never exceed kBatchColumnLimit.
    record_.vc_op_password = record_.vc_op_password.substr(0, 128);
    for (auto& column : record_.columns) {
        column = column.substr(0, kBatchColumnLimit);
    }
}

void TBatchFunc::BuildRequest() {
    auto& section = Request->GetSection(0);
    // The six leading fields, the function's columns and l_record_count. For 3098 that is 6 + 11 +
    // 1 = 18 fields.
    section.SetRange(static_cast<int>(columnNames_.size()) + 7, 1);
    for (const char* name :
         {"version", "l_op_code", "vc_op_password", "l_station_no", "l_action_in", "l_branch_id"}) {
        section.AddField(name);
    }
    for (const auto& name : columnNames_) {
        section.AddField(name);
    }
    section.AddField("l_record_count");
    section.AddValue(CurrentSession().interfaceVersion);
    section.AddValue(record_.l_op_code);
    section.AddValue(record_.vc_op_password);
    section.AddValue(record_.l_station_no);
    section.AddValue(record_.l_action_in);
    section.AddValue(record_.l_branch_id);
    for (const auto& column : record_.columns) {
        section.AddValue(column);
    }
    section.AddValue(record_.l_record_count);
}

void TBatchFunc::HandleAnswer() {
    auto& rows = Answer->GetSection(0);
    // On success, every answer row is appended to Results. Results is never cleared here, so
    // entries from earlier Execute calls on the same object remain.
    if (ReturnCode == 0) {
        for (rows.First(); !rows.Eof(); rows.Next()) {
            Results.push_back({rows.FieldByName("l_record_count").GetAsInteger(),
                               rows.FieldByName("error_info").GetAsString().substr(0, 255)});
        }
    } else if (ReportMode == kReportAll) {
        Ui().ShowMessage(MessageKind::Information, RefusalDetails(*Answer, ReturnCode, "\n\r"));
    }
}

std::int32_t TBatchFunc::Execute() {
    // Set before taking the lock, so a throw from BuildRequest or the exchange still leaves -1.
    ReturnCode = -1;
    std::lock_guard<std::recursive_mutex> hold(BatchLock());
    bool raised = false;
    try {
        BuildRequest();
        auto& client = SessionClient();
        ReturnCode = ExchangeLong(client, functionNo_, *Request, SendTime, WaitTime);
        // ErrorText is set only on failure. After a successful exchange it keeps whatever an
        // earlier call left.
        if (ReturnCode == -1) {
            ErrorText = Trim(client.ErrorText());
        }
    } catch (const std::exception& error) {
        raised = true;
        ErrorText = error.what();
    }
    // Communication failures go to an information box in modes '0' and '1' and return -1. Refusals
    // are handled later, in HandleAnswer.
    if (raised || ReturnCode == -1) {
        if (Reports(ReportMode)) {
            Ui().ShowMessage(MessageKind::Information, ErrorText);
        }
        return -1;
    }
    try {
        Answer = OpenAnswer(SessionClient());
        HandleAnswer();
    } catch (const std::exception& error) {
        // A garbled answer is a communication failure, not a success with no results.
        ErrorText = error.what();
        ReturnCode = -1;
        if (Reports(ReportMode)) {
            Ui().ShowMessage(MessageKind::Information, ErrorText);
        }
    }
    return ReturnCode;
}

namespace {

// Shared by 3098 and 3198. The order is the order in which a TPushRecord's columns are paired with
// names.
std::vector<std::string> SecuritiesColumns() {
    return {"vc_vc_stock_code",    "vc_vc_stock_name",    "vc_l_publish_company_id",
            "vc_c_exchange_type",  "vc_vc_report_code",   "vc_c_stock_type",
            "vc_c_stop",           "vc_en_last_price",    "vc_vc_frozen_code",
            "vc_vc_relative_code", "vc_vc_assistant_code"};
}

}  // namespace

TFunc3098::TFunc3098() : TBatchFunc(3098, SecuritiesColumns()) {}

TFunc3100::TFunc3100()
    : TBatchFunc(3100, {"vc_c_exchange_type", "vc_vc_stock_code", "vc_l_publish_date",
                        "vc_l_end_date", "vc_l_begincal_date", "vc_en_exist_limite",
                        "vc_en_year_rate", "vc_l_rate_days", "vc_en_pay_inteval", "vc_en_interest",
                        "vc_en_tomorrow_interest", "vc_c_autocal"}) {}

TFunc3198::TFunc3198()
    : TBatchFunc(3198, [] {
          auto columns = SecuritiesColumns();
          columns.push_back("vc_c_other_type");
          return columns;
      }()) {}

// --- Single-record requests ---------------------------------------------------------------------

bool RequestStockCode(std::int32_t date, const StockCodeValues& v) {
    try {
        TPack request(true);
        auto& section = request.GetSection(0);
        // Four operator fields plus the 28 fields below make 32. The values are added afterwards
        // in the same order.
        section.SetRange(32, 1);
        AddOperatorFields(section);
        for (const char* name : {"l_date",
                                 "vc_stock_code",
                                 "vc_stock_name",
                                 "l_publish_company_id",
                                 "c_exchange_type",
                                 "vc_report_code",
                                 "c_stock_type",
                                 "c_stop",
                                 "en_uplimited_ratio",
                                 "en_downlimited_ratio",
                                 "en_uplimited_price",
                                 "en_downlimited_price",
                                 "l_uplimited_amount",
                                 "l_downlimited_amount",
                                 "en_last_price",
                                 "vc_frozen_code",
                                 "vc_relative_code",
                                 "l_total_amount",
                                 "l_turnover_amount",
                                 "en_repay_year",
                                 "c_stock_group",
                                 "en_instant_price",
                                 "en_stock_assetratio",
                                 "en_net_value",
                                 "en_income",
                                 "vc_assistant_code",
                                 "en_face_value",
                                 "c_other_type"}) {
            section.AddField(name);
        }
        AddOperatorValues(section);
        section.AddValue(date);
        section.AddValue(v.vc_stock_code);
        section.AddValue(v.vc_stock_name);
        section.AddValue(v.l_publish_company_id);
        section.AddValue(v.c_exchange_type);
        section.AddValue(v.vc_report_code);
        section.AddValue(v.c_stock_type);
        section.AddValue(v.c_stop);
        for (double value : {v.en_uplimited_ratio, v.en_downlimited_ratio, v.en_uplimited_price,
                             v.en_downlimited_price}) {
            // Floating values go into the packet as text produced by ShortestDecimal, not as
            // numbers.
            section.AddValue(ShortestDecimal(value));
        }
        section.AddValue(v.l_uplimited_amount);
        section.AddValue(v.l_downlimited_amount);
        section.AddValue(ShortestDecimal(v.en_last_price));
        section.AddValue(v.vc_frozen_code);
        section.AddValue(v.vc_relative_code);
        section.AddValue(v.l_total_amount);
        section.AddValue(v.l_turnover_amount);
        section.AddValue(ShortestDecimal(v.en_repay_year));
        section.AddValue(v.c_stock_group);
        for (double value :
             {v.en_instant_price, v.en_stock_assetratio, v.en_net_value, v.en_income}) {
            section.AddValue(ShortestDecimal(value));
        }
        section.AddValue(v.vc_assistant_code);
        section.AddValue(ShortestDecimal(v.en_face_value));
        section.AddValue(v.c_other_type);
        // Any exception from building or exchanging, ExchangeRequest included, ends in the error
        // box and false.
        ExchangeRequest(SessionClient(), CurrentSession().branchNo, 6118, request);
        return true;
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
        return false;
    }
}

void SendShareCapital(const std::string& stockCode, const std::string& exchangeType,
                      std::int32_t totalAmount, std::int32_t turnoverAmount) {
    TPack request(true);
    auto& section = request.GetSection(0);
    // Four operator fields plus eight of its own make 12. Fields this request does not set are
    // sent as empty text or 0.
    section.SetRange(12, 1);
    AddOperatorFields(section);
    for (const char* name :
         {"vc_stock_code", "c_exchange_type", "l_total_amount", "l_turnover_amount",
          "en_repay_year", "l_action_in", "en_net_value", "vc_stock_name"}) {
        section.AddField(name);
    }
    AddOperatorValues(section);
    section.AddValue(stockCode);
    section.AddValue(exchangeType);
    section.AddValue(totalAmount);
    section.AddValue(turnoverAmount);
    section.AddValue(std::string());
    section.AddValue(std::int32_t{0});
    section.AddValue(std::string());
    section.AddValue(std::string());
    ExchangeRequest(SessionClient(), CurrentSession().branchNo, 6121, request);
}

bool RequestShareCapital(const std::string& stockCode, const std::string& exchangeType,
                         std::int32_t totalAmount, std::int32_t turnoverAmount) {
    try {
        // Errors thrown by SendShareCapital become an error box here; the batch callers use
        // SendShareCapital directly.
        SendShareCapital(stockCode, exchangeType, totalAmount, turnoverAmount);
        return true;
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
        return false;
    }
}

std::string LookupStockCode(std::string_view exchangeType, std::string_view reportCode) {
    // The exchange type is always a condition. The report-code condition is added only when
    // reportCode is non-empty; with an empty code, the first security listed for the exchange is
    // returned.
    std::string sql = "select vc_stock_code from derezuze2..stockcodes where c_exchange_type = " +
                      StrToSQLStr(exchangeType);
    if (!reportCode.empty()) {
        sql += "  and vc_report_code = " + StrToSQLStr(reportCode);
    }
    // TFuncBase's default function number, 6900, is what carries the SqlStr query.
    TFuncBase request;
    auto& section = request.Request->GetSection(0);
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue(sql);
    // Execute never throws, so its failure text is raised here as a plain Error. That keeps it
    // apart from StockCodeNotListed.
    if (!request.Execute()) {
        throw Error(request.ErrorText);
    }
    auto& rows = request.Answer->GetSection(0);
    if (rows.RowCount() < 1) {
        throw StockCodeNotListed("证券代码["_gbk + std::string(reportCode) + "]不存在"_gbk);
    }
    // The first row is selected before its vc_stock_code is read.
    rows.First();
    return RowText(rows, "vc_stock_code");
}

}  // namespace vesk
