#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "middleware/packet.h"

// The Wind information synchronisation (tasks of code "6"): SQL texts read from
// VESK_WIND_BANK.ini run on the information database through the back office's information query
// (the section's OUT_FUNC), a page at a time ordered by the rows' vc_pos_str, and every page is
// stored through the section's IN_FUNC: the batch pushes 3098, 3100 and 3198, or, for share
// capital, one 6121 request per row. Everything is reported as task-log lines.
namespace vesk {

class CodePrefixes;
class TTransMission;

// What the task window keeps from one Wind synchronisation to the next: one per window. The
// paging position is not part of it: it belongs to one section of one run, so a run started
// while another one waits cannot move the other's pages.
struct WindSyncState {
    std::string bankType;       // [FEXCTYPE] FBANKTYPE as the last bank part read it
    std::string fundType;       // [FEXCTYPE] FFUNDTYPE as the last bank part read it
    std::string shareFundType;  // [FEXCTYPE] FFUNDTYPE as the last share capital sync read it
};

// Why rows of one section were not stored: each distinct reason once, with the number of rows it
// stopped, in the order first met, so that a run refusing thousands of rows writes a few lines.
class SectionFailures {
  public:
    static constexpr std::size_t kReasonsShown = 5;

    void Add(const std::string& reason, int rows = 1);
    bool Empty() const { return reasons_.empty(); }
    // One line per reason, "reason(共n条)", the first kReasonsShown of them; then one line
    // counting the other reasons and their rows.
    std::vector<std::string> Lines() const;

  private:
    std::vector<std::pair<std::string, int>> reasons_;
};

// Runs the parts that the window's Wind switches turn on: the bank part, the exchange part, then
// share capital ("STOCKGBDR", then "FUNDGBDR"). With `showProgress` (执行任务) the progress
// window "Wind资讯数据" shows each step and is closed at the end, also when an error ends the
// run. Each section counts its rows through the window's progress reporter; a stop asked for
// there ends the run after the page being stored, with one line "同步" + section +
// "已停止，已处理i/N条". Configuration errors raise vesk::Error and end the run.
void RunWindSync(TTransMission& window, WindSyncState& state, bool showProgress);

class TWindSync {
  public:
    TWindSync(TTransMission& window, WindSyncState& state);

    void SyncBankInfo();      // the sections listed in [PBankZxInfo]
    void SyncExchangeInfo();  // the sections listed in [PJYSZxInfo]
    void SyncShareCapital(const std::string& section);
    // Whether the operator (or a signal to the runner) stopped the run at a page: then nothing
    // more is to be synced.
    bool Stopped() const { return stopped_; }

    // The configuration read: the value, or, when the section is missing or the value empty, a
    // box "没有" + section + "的配置，请检查配置文件！" with the file's path and the empty text.
    std::string ReadSetting(const std::string& section, const std::string& key) const;
    // A section's SQL with what stays the same for all its pages: placeholders replaced and the
    // case expressions of BONDINFO and BANKFUND put in.
    std::string SectionSql(const std::string& section, const std::string& sql, int pageSize,
                           const std::string& dbName) const;
    // One page's SQL text: the section's SQL, then the ordering, and, after the first page, the
    // rows after `after`, the position of the last row sent.
    static std::string PageSql(const std::string& sectionSql,
                               const std::optional<std::string>& after);
    std::string BuildPageSql(const std::string& section, const std::string& sql,
                             const std::optional<std::string>& after, int pageSize,
                             const std::string& dbName) const {
        return PageSql(SectionSql(section, sql, pageSize, dbName), after);
    }
    // Runs `sql` through the information query `function`. True when rows came back (they are
    // then in Answer()); a failed exchange or a refusal writes one 错误 line and gives false.
    bool InfoQuery(int function, const std::string& sql);
    TUnpackSection& Answer() { return answer_->GetSection(0); }
    int AnswerRows();

  private:
    void WalkList(const std::string& listSection, bool bankPart);
    void SyncSection(const std::string& section, bool shareCapital);
    int RecordCount(const std::string& section, int outFunc, const std::string& dbName);
    int ConfigInteger(const std::string& section, const std::string& key) const;
    std::string CaseExpression(const std::string& mappingSection, const std::string& whenStart,
                               const std::string& whenEnd) const;
    int StorePage(int inFunc);
    int StoreBatchPage(int inFunc);
    int StoreShareCapitalPage();
    bool StoreShareCapitalRow(const TUnpackSection& rows, CodePrefixes& prefixes);
    void KeepPosition(const TUnpackSection& rows);
    void ReportShortfall(const std::string& section, int total, int sent);

    TTransMission& window_;
    WindSyncState& state_;
    std::string lastPosition_;  // vc_pos_str of the last row sent in the current section
    SectionFailures failures_;  // of the current section
    bool stopped_ = false;
    std::string iniPath_;
    std::unique_ptr<TUnpack> answer_;
};

}  // namespace vesk
