/*
 * Tracks the back office's business date and reloads the host caches when it moves. Follow rereads
 * the system information on every call and compares its date with the date the caches were loaded
 * for.
 */
#include "context/business_day.h"

#include "common/error.h"
#include "context/host.h"
#include "context/host_caches.h"
#include "context/host_login.h"
#include "context/reference_data.h"
#include "context/system_info.h"

namespace vesk {

TBusinessDay::TBusinessDay() {
    if (const TSystemInfo& info = HostSystemInfo(); info.loaded) {
        loadedFor_ = info.initDate;
    }
}

std::optional<std::int32_t> TBusinessDay::Follow() {
    TSystemInfo& info = HostSystemInfo();
    ReadSystemInfo(info);
    const std::int32_t today = info.initDate;
    // The first date seen only becomes the baseline; nothing is reloaded.
    if (!loadedFor_) {
        loadedFor_ = today;
        return std::nullopt;
    }
    if (*loadedFor_ == today) {
        return std::nullopt;
    }
    // Reloads before recording the new date, so a throw leaves loadedFor_ on the old date and the
    // next Follow retries.
    ReloadHostCaches();
    loadedFor_ = today;
    return today;
}

void ReloadHostCaches() {
    THostContext& context = HostContext();
    if (context.dictionary) {
        context.dictionary->Load();
    }
    // Apart from the dictionary, only caches that were already loaded are reloaded, so unused ones
    // stay unread.
    if (context.entrustDirections && context.entrustDirections->Loaded()) {
        context.entrustDirections->Load();
    }
    if (context.stockTypes && context.stockTypes->Loaded()) {
        context.stockTypes->Load();
    }
    if (context.exchanges && context.exchanges->Loaded()) {
        context.exchanges->Load();
    }
    if (TIntDictionary::Instance().Loaded()) {
        TIntDictionary::Instance().Load();
    }
    if (context.stockCodes) {
        // Reads into a separate object and moves it in only after every code arrived, so a failed
        // load keeps the old codes.
        TStockCodes fresh;
        LoadAllStockCodes(HostCommClient(), fresh);
        *context.stockCodes = std::move(fresh);
    }
}

}  // namespace vesk
