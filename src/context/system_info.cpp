/*
 * Fills the host-shared system information record from two SQL reads, the systeminfo row and the
 * backup flags, and answers date questions from it. The row read works on a copy that is assigned
 * back only once it succeeds, so a failed read leaves the record unchanged. LoadSystemInfo shows
 * failures in an error box, while ReadSystemInfo lets them propagate. THostText owns its text
 * buffer, and copying or assigning it duplicates the text through Set.
 */
#include "context/system_info.h"

#include "common/error.h"
#include "common/strutils.h"
#include "common/text.h"
#include "common/ui_services.h"
#include "context/host.h"
#include "middleware/sql_service.h"

namespace vesk {
namespace {

const char kSystemInfoSql[] =
    " set transaction isolation level read uncommitted  SELECT vc_company_name, "
    "vc_company_caption, l_lastinit_date, l_init_date,         vc_product_id, c_liquidate_match, "
    "c_square_match, c_liquidate_flag         FROM derezuze2..systeminfo  set transaction "
    "isolation level read committed ";

const char kBackupSql[] =
    " set transaction isolation level read uncommitted  SELECT c_backup_type, c_backup_flag      "
    "   FROM qxwinsql2..qxbackup  set transaction isolation level read committed ";

void ReadSystemRow(TSystemInfo& info) {
    auto answer = QueryReferenceSql(kSystemInfoSql);
    auto& rows = answer->GetSection(0);
    // An empty answer throws before loaded is set, so the record's fields keep their previous
    // values.
    if (rows.RowCount() < 1) {
        throw Error("系统信息不存在"_gbk);
    }
    rows.First();
    info.companyName.Set(RowText(rows, "vc_company_name"));
    info.companyCaption.Set(RowText(rows, "vc_company_caption"));
    info.lastInitDate = RowInt(rows, "l_lastinit_date");
    info.initDate = RowInt(rows, "l_init_date");
    info.productId.Set(RowText(rows, "vc_product_id"));
    info.liquidateMatch.Set(RowChar(rows, "c_liquidate_match"));
    info.squareMatch.Set(RowChar(rows, "c_square_match"));
    info.liquidateFlag.Set(RowChar(rows, "c_liquidate_flag"));
    info.loaded = true;
}

void ReadBackupFlags(TSystemInfo& info) {
    auto answer = QueryReferenceSql(kBackupSql);
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string type = RowText(rows, "c_backup_type");
        // Types "1" to "4" pick their flags and other types are ignored; a repeated type
        // overwrites the earlier row's flag.
        TShortChar* flag = type == "1"   ? &info.backupFlag1
                           : type == "2" ? &info.backupFlag2
                           : type == "3" ? &info.backupFlag3
                           : type == "4" ? &info.backupFlag4
                                         : nullptr;
        if (flag) {
            flag->Set(RowChar(rows, "c_backup_flag"));
        }
    }
}

// Runs one step of the load; its failure is shown to the user and ends only that step.
template <typename Step>
bool RunReported(Step step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        Ui().ShowMessage(MessageKind::Error, error.what());
        return false;
    }
}

}  // namespace

void THostText::Set(std::string_view text) {
    // The copy is made before the old buffer is freed, so a view into the current text stays
    // readable while copied; empty text leaves the slot null.
    char* copy = nullptr;
    if (!text.empty()) {
        copy = new char[text.size() + 1];
        text.copy(copy, text.size());
        copy[text.size()] = '\0';
    }
    delete[] text_;
    text_ = copy;
}

void LoadSystemInfo(TSystemInfo& info) {
    // The fields are written only once the row was read whole, so a failure leaves them as
    // they were.
    TSystemInfo fresh = info;
    if (!RunReported([&] { ReadSystemRow(fresh); })) {
        return;
    }
    info = fresh;
    // The backup flags are read straight into info after the row is committed; their failure is
    // shown but keeps the new row data.
    RunReported([&] { ReadBackupFlags(info); });
}

void ReadSystemInfo(TSystemInfo& info) {
    TSystemInfo fresh = info;
    // Either read throwing leaves info untouched, since only the final assignment writes it.
    ReadSystemRow(fresh);
    ReadBackupFlags(fresh);
    info = fresh;
}

bool IsSystemInitialised(TSystemInfo& info) {
    // Reloads on every call, even when already loaded; if the reload fails, the old initDate is
    // compared.
    LoadSystemInfo(info);
    return GetDate() == info.initDate;
}

std::int32_t GetInitDate(TSystemInfo& info) {
    // After a successful load, later calls return the cached date; after a failure, loaded stays
    // false and the next call tries again.
    if (!info.loaded) {
        LoadSystemInfo(info);
    }
    return info.initDate;
}

std::int32_t GetLastInitDate(TSystemInfo& info) {
    if (!info.loaded) {
        LoadSystemInfo(info);
    }
    return info.lastInitDate;
}

std::int32_t GetInitDate() {
    return GetInitDate(HostSystemInfo());
}

std::int32_t GetDate() {
    return TodayAsInt();
}

}  // namespace vesk
