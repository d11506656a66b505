#include "sync/wind_sync.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "common/error.h"
#include "common/ini_file.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "common/whole_integer.h"
#include "context/reference_data.h"
#include "middleware/comm_client.h"
#include "middleware/function_requests.h"
#include "middleware/session.h"
#include "tasks/progress.h"
#include "tasks/trans_mission.h"
#include "tasks/wind_settings.h"

namespace vesk {
namespace {

// The information database may take its time: a page of a large table is sorted before it is
// sent.
constexpr int kInfoQueryWait = 86400;
constexpr int kInfoQuerySendTime = 20;

std::string ConfigurationError(const std::string& section) {
    return "请检查配置文件,"_gbk + section + "项是否正确配置。"_gbk;
}

std::string FieldText(const TUnpackSection& rows, const std::string& name) {
    return rows.FieldByName(name).GetAsString();
}

// The prefix of a security of function 3198: by its exchange, money-market funds ("4" as other
// type) apart.
std::string SecuritiesPrefix(const TUnpackSection& rows, CodePrefixes& prefixes) {
    return prefixes.Of(FieldText(rows, "c_exchange_type"), FieldText(rows, "c_other_type") == "4");
}

bool TakesPrefix(int inFunc, const std::string& answerColumn) {
    if (inFunc == 3100) {
        return answerColumn == "vc_stock_code";
    }
    return inFunc == 3198 &&
           (answerColumn == "vc_stock_code" || answerColumn == "vc_frozen_code" ||
            answerColumn == "vc_relative_code" || answerColumn == "vc_assistant_code");
}

// The values of the current answer row for the batch columns: each column "vc_" + name takes the
// answer's column name. An empty code stays empty: a prefix alone names no security.
std::vector<std::string> RowValues(const TUnpackSection& rows,
                                   const std::vector<std::string>& columns, int inFunc,
                                   CodePrefixes& prefixes) {
    std::vector<std::string> values;
    values.reserve(columns.size());
    std::optional<std::string> prefix;
    for (const auto& column : columns) {
        const std::string answerColumn = column.substr(3);
        std::string value = FieldText(rows, answerColumn);
        if (!value.empty() && TakesPrefix(inFunc, answerColumn)) {
            if (!prefix) {
                prefix = inFunc == 3100 ? prefixes.Of(kInterbankExchange)
                                        : SecuritiesPrefix(rows, prefixes);
            }
            value = *prefix + value;
        }
        values.push_back(std::move(value));
    }
    return values;
}

std::unique_ptr<TBatchFunc> NewBatch(int inFunc) {
    switch (inFunc) {
        case 3098:
            return std::make_unique<TFunc3098>();
        case 3100: {
            auto request = std::make_unique<TFunc3100>();
            request->ReportMode = kReportNone;
            return request;
        }
        case 3198:
            return std::make_unique<TFunc3198>();
        default:
            return nullptr;
    }
}

TPushRecord NewPushRecord(std::size_t columnCount) {
    TPushRecord record = TPushRecord::ForHost(columnCount);
    record.leading = 1;
    record.vc_op_password = record.vc_op_password.substr(0, 11);
    record.l_action_in = 0;
    return record;
}

// The whole number a 32-bit field of a request can carry for `value`: nothing for a NULL (the
// empty text), a fraction or a number beyond 32 bits, which no request may change silently.
std::optional<std::int32_t> WireInteger(const PacketValue& value) {
    if (const auto* integer = std::get_if<std::int32_t>(&value)) {
        return *integer;
    }
    if (const auto* number = std::get_if<PacketFloat>(&value)) {
        const double v = number->value;
        if (std::isfinite(v) && v == std::trunc(v) &&
            v >= std::numeric_limits<std::int32_t>::min() &&
            v <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(v);
        }
        return std::nullopt;
    }
    if (const auto* c = std::get_if<char>(&value)) {
        return WholeInteger(std::string_view(c, 1));
    }
    return WholeInteger(Trim(*std::get_if<std::string>(&value)));
}

// The amount of `field` in the current row, or Error naming the security and the value.
std::int32_t ShareCapitalAmount(const TUnpackSection& rows, const std::string& code,
                                const std::string& field) {
    const TUnpackField value = rows.FieldByName(field);
    if (const auto amount = WireInteger(value.Value())) {
        return *amount;
    }
    const std::string text = value.GetAsString();
    if (Trim(text).empty()) {
        throw Error("证券代码["_gbk + code + "]的"_gbk + field + "为空，未发送"_gbk);
    }
    throw Error("证券代码["_gbk + code + "]的"_gbk + field + "值["_gbk + text +
                "]不是32位整数，未发送"_gbk);
}

// A failure text on one log line.
std::string OneLine(const std::string& text) {
    return ReplaceAll(ReplaceAll(Trim(text), "\r\n", " "), "\n", " ");
}

}  // namespace

// --- Failures of a section ------------------------------------------------------------------

void SectionFailures::Add(const std::string& reason, int rows) {
    const std::string line = OneLine(reason);
    const auto known = std::find_if(reasons_.begin(), reasons_.end(),
                                    [&](const auto& entry) { return entry.first == line; });
    if (known != reasons_.end()) {
        known->second += rows;
    } else {
        reasons_.emplace_back(line, rows);
    }
}

std::vector<std::string> SectionFailures::Lines() const {
    std::vector<std::string> lines;
    int otherRows = 0;
    for (std::size_t i = 0; i < reasons_.size(); ++i) {
        const auto& [reason, rows] = reasons_[i];
        if (i < kReasonsShown) {
            lines.push_back(reason + "(共"_gbk + std::to_string(rows) + "条)"_gbk);
        } else {
            otherRows += rows;
        }
    }
    if (reasons_.size() > kReasonsShown) {
        lines.push_back("另有"_gbk + std::to_string(reasons_.size() - kReasonsShown) +
                        "种原因(共"_gbk + std::to_string(otherRows) + "条)"_gbk);
    }
    return lines;
}

// --- The run of a task ----------------------------------------------------------------------

void RunWindSync(TTransMission& window, WindSyncState& state, bool showProgress) {
    std::optional<ProgressWindowScope> progress;
    if (showProgress) {
        progress.emplace("开始Wind资讯数据导入..."_gbk, "Wind资讯数据"_gbk);
    }
    const auto step = [&](const char* text) {
        if (showProgress) {
            ShowProgress(Gbk(text), std::string());
        }
    };
    TWindSync sync(window, state);
    const WindSelection switches = window.WindSwitches();
    if (switches.bankInfo) {
        step("Wind场外资讯数据导入...");
        sync.SyncBankInfo();
    }
    if (switches.exchangeInfo && !sync.Stopped()) {
        step("Wind场内债券基本信息导入...");
        sync.SyncExchangeInfo();
    }
    if (switches.shareCapital && !sync.Stopped()) {
        step("Wind总股本和基金总份额导入...");
        sync.SyncShareCapital("STOCKGBDR");
        if (!sync.Stopped()) {
            sync.SyncShareCapital("FUNDGBDR");
        }
    }
    if (!sync.Stopped()) {
        step("Wind资讯数据导入完成！");
    }
}

TWindSync::TWindSync(TTransMission& window, WindSyncState& state)
    : window_(window),
      state_(state),
      iniPath_(WindBankIniPath()),
      answer_(std::make_unique<TUnpack>(true)) {}

void TWindSync::SyncBankInfo() {
    WalkList("PBankZxInfo", true);
}

void TWindSync::SyncExchangeInfo() {
    WalkList("PJYSZxInfo", false);
}

void TWindSync::SyncShareCapital(const std::string& section) {
    state_.shareFundType = ReadSetting("FEXCTYPE", "FFUNDTYPE");
    SyncSection(section, true);
}

// --- Configuration --------------------------------------------------------------------------

std::string TWindSync::ReadSetting(const std::string& section, const std::string& key) const {
    const IniFile ini(iniPath_);
    std::string value;
    if (ini.SectionExists(section)) {
        value = ini.ReadString(section, key, "");
    }
    if (value.empty()) {
        Ui().ShowMessage(MessageKind::Information,
                         "没有"_gbk + section + "的配置，请检查配置文件！"_gbk + "\r\r" + iniPath_);
    }
    return value;
}

int TWindSync::ConfigInteger(const std::string& section, const std::string& key) const {
    const std::string text = ReadSetting(section, key);
    if (const auto value = WholeInteger(text)) {
        return *value;
    }
    throw Error("配置["_gbk + section + "]"_gbk + key + "的值["_gbk + text + "]不是有效的整数"_gbk);
}

void TWindSync::WalkList(const std::string& listSection, bool bankPart) {
    const IniFile ini(iniPath_);
    const int count = ini.ReadInteger(listSection, "Count", 0);
    if (count == 0) {
        throw Error("读取打印功能项数目出错！("_gbk + iniPath_ + ")");
    }
    for (int i = 1; i <= count && !stopped_; ++i) {
        const std::string entry = ini.ReadString(listSection, "P" + std::to_string(i), "");
        if (entry.empty()) {
            continue;
        }
        const std::string section = Trim(GetField(entry, 2, ';'));
        if (section.empty()) {
            throw Error("配置文件出错！"_gbk);
        }
        if (bankPart) {
            state_.bankType = ReadSetting("FEXCTYPE", "FBANKTYPE");
            state_.fundType = ReadSetting("FEXCTYPE", "FFUNDTYPE");
        }
        SyncSection(section, false);
    }
}

std::string TWindSync::CaseExpression(const std::string& mappingSection,
                                      const std::string& whenStart,
                                      const std::string& whenEnd) const {
    const IniFile ini(iniPath_);
    const int count = ini.ReadInteger(mappingSection, "Count", 0);
    if (count == 0) {
        throw Error("配置出错！("_gbk + iniPath_ + ")");
    }
    std::string expression = "( case ";
    for (int i = 1; i <= count; ++i) {
        const std::string entry = ini.ReadString(mappingSection, "P" + std::to_string(i), "");
        if (entry.empty()) {
            continue;
        }
        const std::string code = GetField(entry, 0, ';');
        if (code.empty()) {
            throw Error("配置文件出错！"_gbk);
        }
        expression += whenStart + code + whenEnd + "' then '" + GetField(entry, 2, ';') + "' ";
    }
    return expression + " else null end )";
}

std::string TWindSync::SectionSql(const std::string& section, const std::string& sql, int pageSize,
                                  const std::string& dbName) const {
    std::string text = ReplaceAll(sql, "FDBNAME", dbName);
    text = ReplaceAll(text, "FREQCOUNT", std::to_string(pageSize));
    text = ReplaceAll(text, "FBANKTYPE", " '" + state_.bankType + "' ");
    if (section == "BONDINFO") {
        text = ReplaceAll(text, "d.F1_1024",
                          CaseExpression("FBANKBONDTYPE", " when d.F1_1024 =  '", ""));
    } else if (section == "BANKFUND") {
        text = ReplaceAll(text, "FFUNDTYPE", " '" + state_.fundType + "' ");
        text = ReplaceAll(text, "a.F100_1099",
                          CaseExpression("FZXINVESTTYPE", " when a.F100_1099 like  '%", "%"));
    }
    return text;
}

std::string TWindSync::PageSql(const std::string& sectionSql,
                               const std::optional<std::string>& after) {
    if (!after) {
        return sectionSql + " order by vc_pos_str asc";
    }
    // The position is the information database's own text; quoted so that it cannot end the
    // literal early.
    return sectionSql + " where vc_pos_str > " + QuotedSql(*after) + " order by vc_pos_str asc";
}

// --- The information query ------------------------------------------------------------------

bool TWindSync::InfoQuery(int function, const std::string& sql) {
    TPack query(true);
    auto& section = query.GetSection(0);
    section.SetRange(1, 1);
    section.AddField("sql_str");
    section.AddValue(sql);
    try {
        auto& client = SessionClient();
        const std::string& bytes = query.EncodedBytes();
        client.Put(CurrentSession().routingNo, static_cast<std::uint16_t>(function), function,
                   bytes.data(), static_cast<int>(bytes.size()), kInfoQuerySendTime);
        int returnCode = client.Get(kInfoQueryWait);
        while (returnCode != -1 && client.AnswerFunction() != function) {
            returnCode = client.Get(kInfoQueryWait);
        }
        if (returnCode == -1) {
            window_.AddLog(client.ErrorText(), kLogError);
            return false;
        }
        auto answer = std::make_unique<TUnpack>(true);
        answer->Open(client.AnswerBuffer(), client.AnswerLength());
        if (returnCode > 0) {
            // A refusal carries no rows: its text is all there is to report.
            window_.AddLog(answer->GetSection(0).FieldByName("error_info").GetAsString(),
                           kLogError);
            return false;
        }
        answer_ = std::move(answer);
        return true;
    } catch (const std::exception& error) {
        window_.AddLog(error.what(), kLogError);
        return false;
    }
}

int TWindSync::AnswerRows() {
    return answer_->SectionCount() > 0 ? std::max(answer_->GetSection(0).RowCount(), 0) : 0;
}

int TWindSync::RecordCount(const std::string& section, int outFunc, const std::string& dbName) {
    const std::string sql = ReplaceAll(ReadSetting(section, "SQL_COUNT"), "FDBNAME", dbName);
    if (sql.empty()) {
        window_.AddLog(ConfigurationError(section), kLogError);
        return 0;
    }
    if (!InfoQuery(outFunc, sql) || AnswerRows() != 1) {
        return 0;
    }
    Answer().First();
    return Answer().FieldByName("TOTAL_COUNT").GetAsInteger();
}

// --- Syncing a section ----------------------------------------------------------------------

void TWindSync::SyncSection(const std::string& section, bool shareCapital) {
    const int pageSize = ConfigInteger("FREQCOUNT", "FREQCOUNT");
    if (pageSize < 1) {
        // A page size of 0 would ask for empty pages for ever.
        throw Error("配置[FREQCOUNT]FREQCOUNT的值["_gbk + std::to_string(pageSize) +
                    "]必须大于0"_gbk);
    }
    const std::string dbName = ReadSetting("FDBNAME", "FDBNAME");
    const int outFunc = ConfigInteger(section, "OUT_FUNC");
    const int inFunc = ConfigInteger(section, "IN_FUNC");
    const int total = RecordCount(section, outFunc, dbName);
    window_.AddLog("正在同步"_gbk + section + "(共"_gbk + std::to_string(total) + "条)..."_gbk,
                   kLogAction);

    const std::string sql = ReadSetting(section, "SQL");
    if (sql.empty()) {
        window_.AddLog(ConfigurationError(section), kLogError);
        return;
    }
    // Read and built once: only the position changes from page to page. Every section starts
    // from the first row, whatever an earlier section left behind.
    const std::string sectionSql = SectionSql(section, sql, pageSize, dbName);
    lastPosition_.clear();
    failures_ = SectionFailures();
    std::optional<std::string> after;
    int sent = 0;
    int fetched = 0;
    TProgressReporter& progress = window_.Progress();
    const ProgressCounting counting(progress, "同步"_gbk + section, total);
    for (;;) {
        const std::string startPosition = lastPosition_;
        int rows = 0;
        if (InfoQuery(outFunc, PageSql(sectionSql, after))) {
            rows = AnswerRows();
            fetched += rows;
            if (rows > 0) {
                const int stored = shareCapital ? StoreShareCapitalPage() : StorePage(inFunc);
                sent += stored;
                if (stored < rows) {
                    window_.AddLog(
                        "发送同步失败,共"_gbk + std::to_string(rows - stored) + "条!"_gbk,
                        kLogError);
                }
            }
        }
        Ui().ProcessMessages();
        if (rows != pageSize) {
            break;
        }
        if (lastPosition_.empty() || lastPosition_ == startPosition) {
            // The next query would fetch this very page again, or rows of no known place.
            window_.AddLog(
                "同步"_gbk + section + "的数据没有位置vc_pos_str，无法读取下一页，同步中止！"_gbk,
                kLogError);
            break;
        }
        if (!progress.Count(fetched)) {
            // The pages stored stay stored; the section's summary would count the rest as
            // failed, so this line stands for it and the parts after it do not run.
            window_.AddLog("同步"_gbk + section + progress.StoppedText(), kLogAction);
            stopped_ = true;
            return;
        }
        after = lastPosition_;
    }
    window_.AddLog("同步"_gbk + section + "完成!总记录条数: "_gbk + std::to_string(total) +
                       " ; 成功条数: "_gbk + std::to_string(sent) + " ; 失败条数："_gbk +
                       std::to_string(total - sent),
                   kLogAction);
    ReportShortfall(section, total, sent);
}

// The summary alone is an 操作 line; rows that were not stored, or were skipped by the paging,
// must also show as errors, in the log and in the run's outcome.
void TWindSync::ReportShortfall(const std::string& section, int total, int sent) {
    if (sent == total && failures_.Empty()) {
        return;
    }
    window_.AddLog("同步"_gbk + section + "未全部成功：总记录条数 "_gbk + std::to_string(total) +
                       "，成功条数 "_gbk + std::to_string(sent),
                   kLogError);
    for (const std::string& line : failures_.Lines()) {
        window_.AddLog(line, kLogError);
    }
}

void TWindSync::KeepPosition(const TUnpackSection& rows) {
    if (rows.HasField("vc_pos_str")) {
        lastPosition_ = FieldText(rows, "vc_pos_str");
    }
}

int TWindSync::StorePage(int inFunc) {
    auto& rows = Answer();
    if (!NewBatch(inFunc)) {
        // Nothing can store these rows; the position still moves on to the next page.
        for (rows.First(); !rows.Eof(); rows.Next()) {
            KeepPosition(rows);
        }
        return 0;
    }
    return StoreBatchPage(inFunc);
}

// A page goes out as as many batches as its columns need: every batch within the column limit,
// no record split between two, so no record is cut off or shifted against the others.
int TWindSync::StoreBatchPage(int inFunc) {
    auto& rows = Answer();
    const std::vector<std::string> columns = NewBatch(inFunc)->ColumnNames();
    const auto codeColumn = static_cast<std::size_t>(
        std::find(columns.begin(), columns.end(), "vc_vc_stock_code") - columns.begin());
    CodePrefixes prefixes;
    int stored = 0;
    TPushRecord batch = NewPushRecord(columns.size());
    const auto send = [&] {
        if (batch.l_record_count == 0) {
            return;
        }
        auto request = NewBatch(inFunc);
        request->SetRecord(batch);
        if (request->Execute() != 0) {
            std::string text = request->ErrorText;
            if (text.empty() && request->Answer->SectionCount() > 0 &&
                request->Answer->GetSection(0).HasField("error_info")) {
                text = request->Answer->GetSection(0).FieldByName("error_info").GetAsString();
            }
            window_.AddLog(text, kLogError);
        } else if (!request->Results.empty()) {
            stored += request->Results.back().l_record_count;
            for (const auto& result : request->Results) {
                if (!Trim(result.error_info).empty()) {
                    failures_.Add(result.error_info);
                }
            }
        }
        batch = NewPushRecord(columns.size());
    };
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::vector<std::string> values = RowValues(rows, columns, inFunc, prefixes);
        TAddOutcome outcome = batch.AddRecord(values);
        if (outcome.kind == TAddOutcome::PageFull) {
            send();
            outcome = batch.AddRecord(values);
        }
        if (outcome.kind == TAddOutcome::Refused) {
            // Counted among the page's failures; the line says which record and why.
            window_.AddLog(
                "证券代码["_gbk + values[codeColumn] + "]不能发送："_gbk + outcome.refusal,
                kLogError);
        }
        KeepPosition(rows);
    }
    send();
    return stored;
}

int TWindSync::StoreShareCapitalPage() {
    auto& rows = Answer();
    CodePrefixes prefixes;
    int stored = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        stored += StoreShareCapitalRow(rows, prefixes) ? 1 : 0;
        KeepPosition(rows);
    }
    return stored;
}

// One row through 6121. A row that cannot be sent as it is, or that the back office refuses, is
// counted with its reason among the section's failures rather than shown in a box: a run may
// refuse thousands of rows.
bool TWindSync::StoreShareCapitalRow(const TUnpackSection& rows, CodePrefixes& prefixes) {
    std::string exchange = FieldText(rows, "c_exchange_type");
    std::string code = FieldText(rows, "vc_stock_code");
    if (exchange == "0") {
        exchange = state_.shareFundType;
        // A fund type other than off exchange counts as the fund registrar. An empty code stays
        // empty: a prefix alone names no security.
        const std::string_view fundExchange =
            exchange == kOffExchangeFunds ? kOffExchangeFunds : kFundRegistrar;
        if (!code.empty()) {
            code = prefixes.Of(fundExchange, FieldText(rows, "c_stock_type") == "5") + code;
        }
    }
    try {
        SendShareCapital(code, exchange, ShareCapitalAmount(rows, code, "l_total_amount"),
                         ShareCapitalAmount(rows, code, "l_turnover_amount"));
        return true;
    } catch (const std::exception& error) {
        failures_.Add(error.what());
        return false;
    }
}

}  // namespace vesk
