/*
 * Fills the host's reference-data caches from back-office SQL answers and answers lookups on them.
 * The dictionary, entrust-direction, stock-type and exchange caches each load whole on first need,
 * gated by their loaded_ flag, and are then read from memory. The stock-code cache instead grows
 * one security per miss: LoadStockCode queries one code, turns the answer row into a record with
 * StockCodeFromRow and appends it. Every query goes through QueryReferenceSql and is read from
 * section 0 of the answer, row by row from First until Eof, with texts cut to record widths as
 * they are stored.
 */
#include "context/host_caches.h"

#include <algorithm>

#include "common/error.h"
#include "common/text.h"
#include "middleware/sql_service.h"

namespace vesk {
namespace {

// Keeps at most `limit` leading bytes and returns shorter texts whole, e.g. "XYZ" with limit 1
// gives "X" and "" stays "".
std::string Cut(std::string text, size_t limit) {
    return text.substr(0, std::min(text.size(), limit));
}

// Texts as the answer holds them (the host's loads keep them untrimmed), cut to the record's width.
std::string RawText(const TUnpackSection& rows, const std::string& field, size_t limit) {
    return Cut(rows.FieldByName(field).GetAsString(), limit);
}

// itemsRead stays false here; only ReloadItems sets it, on a catalogue entry.
TDictionaryEntry DictionaryEntryOf(const TUnpackSection& rows) {
    TDictionaryEntry entry;
    entry.key = RowInt(rows, "l_key");
    entry.value = RawText(rows, "c_value", 1);
    entry.caption = RawText(rows, "vc_caption", 64);
    return entry;
}

}  // namespace

// --- Data dictionary ----------------------------------------------------------------------------

void TDictionary::Clear() {
    // hostList_ is emptied with the rest, but nothing in this file refills it.
    loaded_ = false;
    catalogue_.clear();
    items_.clear();
    hostList_.clear();
}

void TDictionary::Load() {
    Clear();
    // Clear runs before the query, so a query that throws leaves the dictionary empty and unloaded
    // rather than holding the old rows.
    auto answer = QueryReferenceSql(
        " set transaction isolation level read uncommitted  select l_key,c_value,vc_caption from "
        "derezuze2..dictionary         Order by l_key  set transaction isolation level read "
        "committed ");
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // A row whose one-byte value is "!" is the catalogue entry of its key; every other row is
        // an item of that key. Rows arrive ordered by l_key, so both vectors are in key order.
        auto entry = DictionaryEntryOf(rows);
        (entry.value == "!" ? catalogue_ : items_).push_back(std::move(entry));
    }
    loaded_ = true;
}

TDictionaryEntry& TDictionary::CatalogueEntry(std::int32_t key) {
    if (!loaded_) {
        Load();
    }
    // Linear search; if several catalogue rows share a key, the first one wins.
    auto found = std::find_if(catalogue_.begin(), catalogue_.end(),
                              [key](const auto& entry) { return entry.key == key; });
    if (found == catalogue_.end()) {
        throw Error("数据字典目录["_gbk + std::to_string(key) + "]不存在"_gbk);
    }
    // The reference points into catalogue_, which only Load and Clear reshape; ReloadItems touches
    // items_ only, so FillList can keep using the reference across the reread.
    return *found;
}

void TDictionary::ReloadItems(TDictionaryEntry& catalogueEntry) {
    const std::int32_t key = catalogueEntry.key;
    // Drops the key's items from the whole load first, so the reread replaces them instead of
    // adding duplicates.
    std::erase_if(items_, [key](const auto& item) { return item.key == key; });
    // At most 1000 rows; the "!" catalogue row is excluded so only items come back.
    auto answer = QueryReferenceSql(
        " set transaction isolation level read uncommitted  set rowcount 1000  select "
        "l_key,c_value,vc_caption from derezuze2..dictionary  where l_key = " +
        std::to_string(key) +
        "  and c_value <> '!' set rowcount 0  set transaction isolation level read committed ");
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        items_.push_back(DictionaryEntryOf(rows));
    }
    // Set only after all rows are appended; if the query throws, the flag stays false and the next
    // FillList rereads, although the key's earlier items are already erased.
    catalogueEntry.itemsRead = true;
}

void TDictionary::FillList(std::int32_t key, StringList& list, char separator) {
    list.clear();
    // CatalogueEntry loads the dictionary if needed and throws for an unknown key; the list has
    // already been cleared by then.
    auto& catalogueEntry = CatalogueEntry(key);
    if (!catalogueEntry.itemsRead) {
        ReloadItems(catalogueEntry);
    }
    for (const auto& item : items_) {
        if (item.key == key) {
            // Lines are value, separator, caption, e.g. value "1", separator '-', caption "Cash"
            // gives "1-Cash".
            list.push_back(item.value + separator + item.caption);
        }
    }
}

// --- Entrust directions -------------------------------------------------------------------------

void TEntrustDirections::Load() {
    // Cleared before the query, so a failed query leaves no stale records.
    loaded_ = false;
    records_.clear();
    auto answer = QueryReferenceSql(
        " set transaction isolation level read uncommitted  set rowcount 1000  select * from "
        "derezuze2..entrustdirections  set rowcount 0  set transaction isolation level read "
        "committed ");
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        records_.push_back({RawText(rows, "c_entrust_direction", 1),
                            RawText(rows, "vc_direction_name", 8), RawText(rows, "c_stock_bs", 1),
                            RawText(rows, "c_fund_bs", 1), RawText(rows, "c_report_bs", 1),
                            RawText(rows, "vc_direction_caption", 36)});
    }
    loaded_ = true;
}

void TEntrustDirections::FillList(StringList& list, char separator, std::string_view filter) {
    list.clear();
    if (!loaded_) {
        Load();
    }
    for (const auto& record : records_) {
        // A substring test of the filter against the direction's code: filter "12" admits codes
        // "1" and "2" but not "3". A record with an empty code is admitted only by "all", since an
        // empty view would be found anywhere.
        const bool admitted =
            filter == "all" || (!record.entrustDirection.empty() &&
                                filter.find(record.entrustDirection) != std::string_view::npos);
        if (admitted) {
            list.push_back(record.entrustDirection + separator + record.directionName);
        }
    }
}

std::string TEntrustDirections::ReportDirection(std::string_view direction) {
    if (!loaded_) {
        Load();
    }
    // The first record with that code decides; a later record with the same code is never
    // consulted.
    auto found = std::find_if(records_.begin(), records_.end(), [direction](const auto& record) {
        return record.entrustDirection == direction;
    });
    if (found == records_.end() || found->reportBs.empty()) {
        throw Error("指定委托方向的申报方向空缺！"_gbk);
    }
    return found->reportBs;
}

// --- Stock types --------------------------------------------------------------------------------

void TStockTypes::Load() {
    loaded_ = false;
    records_.clear();
    // The order by puts stock types '1' to '9' first, then '0', then 'A' to 'Z', then lowercase
    // letters and anything else, with ties broken by c_stock_type, so records_ and the pick list
    // follow that order.
    auto answer = QueryReferenceSql(
        " set transaction isolation level read uncommitted  set rowcount 1000  select "
        "c_exchange_type, c_stock_type, vc_stocktype_caption,         c_fund_frozen_type, "
        "l_amount_per_hand, l_buy_unit,         l_sale_unit, en_face_value, en_price_step, "
        "vc_entrust_permit,         vc_operate_permit, c_fund_realback, c_stock_realback,         "
        "c_report_unit_type, c_default_price, en_max_percent         from derezuze2..stocktypes "
        "order by case when UNICODE(c_stock_type) <=57  and UNICODE(c_stock_type) > 48 then 0     "
        "                                             when UNICODE(c_stock_type) <= 90 and "
        "UNICODE(c_stock_type) >= 65 then 2                                                  when "
        "UNICODE(c_stock_type) <= 122 and UNICODE(c_stock_type) >= 97 then 3                      "
        "                            when UNICODE(c_stock_type) = 48 then 1                      "
        "                       else 3 end,c_stock_type  set rowcount 0  set transaction "
        "isolation level read committed ");
    auto& rows = answer->GetSection(0);
    // Unlike RawText, these texts go through RowText before being cut.
    auto text = [&rows](const char* field, size_t limit) {
        return Cut(RowText(rows, field), limit);
    };
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TStockType record;
        record.exchangeType = text("c_exchange_type", 1);
        record.stockType = text("c_stock_type", 1);
        record.stockTypeCaption = text("vc_stocktype_caption", 8);
        record.fundFrozenType = text("c_fund_frozen_type", 1);
        record.amountPerHand = RowInt(rows, "l_amount_per_hand");
        record.buyUnit = RowInt(rows, "l_buy_unit");
        record.saleUnit = RowInt(rows, "l_sale_unit");
        record.faceValue = RowFloat(rows, "en_face_value");
        record.priceStep = RowFloat(rows, "en_price_step");
        record.entrustPermit = text("vc_entrust_permit", 20);
        record.operatePermit = text("vc_operate_permit", 10);
        record.fundRealback = text("c_fund_realback", 1);
        record.stockRealback = text("c_stock_realback", 1);
        record.reportUnitType = text("c_report_unit_type", 1);
        record.defaultPrice = text("c_default_price", 1);
        record.maxPercent = RowFloat(rows, "en_max_percent");
        records_.push_back(std::move(record));
    }
    loaded_ = true;
}

void TStockTypes::FillList(StringList& list, char separator) {
    list.clear();
    if (!loaded_) {
        Load();
    }
    for (const auto& record : records_) {
        // A type already listed is skipped by comparing the trimmed text before the separator with
        // the type, so two records of type "A" on different exchanges give one line with the first
        // record's caption. The list is rescanned for each record.
        const bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& line) {
            return Trim(TextBeforeChar(line, separator)) == record.stockType;
        });
        if (!listed) {
            list.push_back(record.stockType + separator + record.stockTypeCaption);
        }
    }
}

// --- Stock codes --------------------------------------------------------------------------------

bool TStockCodes::Append(TStockCode record) {
    // operator[] creates the code's position list on first sight; a refused record always finds
    // the list already non-empty, so positions_ never keeps an empty list.
    auto& positions = positions_[record.stockCode];
    for (const std::size_t position : positions) {
        if (records_[position].exchangeType == record.exchangeType) {
            return false;
        }
    }
    // The position is taken before the push, so it equals the new record's index.
    positions.push_back(records_.size());
    records_.push_back(std::move(record));
    return true;
}

const TStockCode* TStockCodes::Find(std::string_view code) const {
    const auto found = positions_.find(code);
    // front() is the code's first appended listing, whichever exchange that is; Append never
    // leaves an empty position list, so front() always has an element.
    return found == positions_.end() ? nullptr : &records_[found->second.front()];
}

const TStockCode& TStockCodes::Get(std::string_view code) {
    const TStockCode* record = Find(code);
    // An empty code is never sent to the back office and goes straight to Error. The load may
    // return false (no row, or a listing already held); the second Find decides either way.
    if (!record && !code.empty()) {
        LoadStockCode(*this, code);
        record = Find(code);
    }
    if (!record) {
        throw Error("证券代码["_gbk + std::string(code) + "]不存在"_gbk);
    }
    return *record;
}

std::string TStockCodes::ExchangeTypeOf(std::string_view code) {
    return Get(code).exchangeType;
}

const TStockCode* TStockCodes::FindByExchange(std::string_view code,
                                              std::string_view exchangeType) const {
    // With no exchange type this is Find and returns the first listing.
    if (exchangeType.empty()) {
        return Find(code);
    }
    const auto found = positions_.find(code);
    if (found == positions_.end()) {
        return nullptr;
    }
    // Listings are scanned in append order; Append keeps at most one per exchange, so at most one
    // matches.
    for (const std::size_t position : found->second) {
        if (records_[position].exchangeType == exchangeType) {
            return &records_[position];
        }
    }
    return nullptr;
}

const TStockCode& TStockCodes::GetByExchange(std::string_view code,
                                             std::string_view exchangeType) const {
    // An empty code throws without a lookup; unlike Get, a missing listing is never loaded.
    const TStockCode* record = code.empty() ? nullptr : FindByExchange(code, exchangeType);
    if (!record) {
        throw Error("证券代码["_gbk + std::string(code) + "]不存在"_gbk);
    }
    return *record;
}

std::string TStockCodes::StockTypeOf(std::string_view code, std::string_view exchangeType) const {
    return GetByExchange(code, exchangeType).stockType;
}

// --- Exchanges ----------------------------------------------------------------------------------

void TExchanges::Load() {
    loaded_ = false;
    records_.clear();
    // No row limit or isolation change here: every exchange row is read.
    auto answer = QueryReferenceSql("select * from derezuze2..exchangesinfo ");
    auto& rows = answer->GetSection(0);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TExchange record;
        record.exchangeType = RawText(rows, "c_exchange_type", 1);
        record.exchangeName = RawText(rows, "vc_exchange_name", 8);
        record.exchangeCaption = RawText(rows, "vc_exchange_caption", 36);
        record.property = RawText(rows, "vc_property", 32);
        record.stop = RawText(rows, "c_stop", 1);
        record.squareTimes = RawText(rows, "c_square_times", 1);
        record.stockholderRegister = RawText(rows, "c_stockholder_register", 1);
        record.amOpenTime = RowInt(rows, "l_am_open_time");
        record.amCloseTime = RowInt(rows, "l_am_close_time");
        record.pmOpenTime = RowInt(rows, "l_pm_open_time");
        record.pmCloseTime = RowInt(rows, "l_pm_close_time");
        record.accountLen = RowInt(rows, "l_account_len");
        records_.push_back(std::move(record));
    }
    loaded_ = true;
}

const TExchange& TExchanges::Get(std::string_view exchangeType) {
    if (!loaded_) {
        Load();
    }
    auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& record) {
        return record.exchangeType == exchangeType;
    });
    if (found == records_.end()) {
        throw Error("交易类别["_gbk + std::string(exchangeType) + "]不存在"_gbk);
    }
    return *found;
}

std::string TExchanges::Property(std::string_view exchangeType) {
    return Get(exchangeType).property;
}

bool LoadStockCode(TStockCodes& cache, std::string_view code) {
    // The code comes from interface files; it is quoted with its quotes doubled so that it can
    // never end the literal early.
    const std::string quoted = QuotedSql(Trim(code));
    // set rowcount 1 keeps only the first row of the ordering, so for a code listed on several
    // exchanges one call loads only the listing with the lowest stock type, then exchange type.
    // hgdays falls back to 0 when returnproperty has no row for the code.
    const std::string sql =
        " set transaction isolation level read uncommitted  set rowcount 1  select vc_stock_code, "
        "vc_report_code, c_exchange_type, vc_stock_name,         c_stock_type, "
        "en_uplimited_price, en_downlimited_price, en_last_price,         l_turnover_amount, "
        "l_total_amount,  hgdays = isnull( ( select l_days from derezuze2..returnproperty where  "
        "                          vc_stock_code = " +
        quoted +
        " ), 0 ), vc_frozen_code   from derezuze2..stockcodes   where vc_stock_code = " + quoted +
        " order by c_stock_type, c_exchange_type, vc_stock_code desc  set rowcount 0  set "
        "transaction isolation level read committed ";
    auto answer = QueryReferenceSql(sql);
    auto& rows = answer->GetSection(0);
    // No row: the cache is untouched, and false tells the caller nothing was added.
    if (rows.RowCount() < 1) {
        return false;
    }
    rows.First();
    // Append's result is returned, so a row for a listing already held also gives false.
    return cache.Append(StockCodeFromRow(rows));
}

TStockCode StockCodeFromRow(const TUnpackSection& rows) {
    TStockCode record;
    record.stockCode = RowText(rows, "vc_stock_code");
    record.reportCode = RowText(rows, "vc_report_code");
    record.exchangeType = RowChar(rows, "c_exchange_type");
    record.stockName = RowText(rows, "vc_stock_name").substr(0, 48);
    record.stockType = RowChar(rows, "c_stock_type");
    record.upLimitedPrice = RowFloat(rows, "en_uplimited_price");
    record.downLimitedPrice = RowFloat(rows, "en_downlimited_price");
    record.lastPrice = RowFloat(rows, "en_last_price");
    // Both amounts come from l_ columns but are read with RowFloat into long double fields.
    record.turnoverAmount = RowFloat(rows, "l_turnover_amount");
    record.totalAmount = RowFloat(rows, "l_total_amount");
    // hgdays is the query's computed column, so any query fed to this function must select it
    // under that name, along with every other column read here.
    record.hgDays = RowInt(rows, "hgdays");
    record.frozenCode = RowText(rows, "vc_frozen_code");
    return record;
}

}  // namespace vesk
