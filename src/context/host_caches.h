#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/strutils.h"

// The host's reference-data caches: the data dictionary, entrust directions, stock types, stock
// codes and exchanges. The host owns one object of each and hands them to the module in the
// context record; the module fills them from the back office (one SQL query per load), searches
// them and fills pick lists from them. A load first empties the object; a failed load raises the
// SQL error and leaves the object unloaded, so the next operation loads again. Texts are kept at
// most as long as the host's records allow.
namespace vesk {

struct TDictionaryEntry {
    bool itemsRead = false;  // on a catalogue entry: its list's items were reread
    std::int32_t key = 0;
    std::string value;    // one byte: the code
    std::string caption;  // at most 64 bytes
};

class TDictionary {
  public:
    bool Loaded() const { return loaded_; }
    const std::vector<TDictionaryEntry>& Catalogue() const { return catalogue_; }
    const std::vector<TDictionaryEntry>& Items() const { return items_; }

    // Loads the whole dictionary unless loaded; the first catalogue entry of `key`, or Error
    // "数据字典目录[key]不存在".
    TDictionaryEntry& CatalogueEntry(std::int32_t key);
    // Clears `list`, rereads the key's items once after the whole load, then appends
    // code + separator + caption for every item of the key.
    void FillList(std::int32_t key, StringList& list, char separator);
    void Load();

  private:
    void ReloadItems(TDictionaryEntry& catalogueEntry);
    void Clear();

    bool loaded_ = false;
    std::vector<TDictionaryEntry> catalogue_;
    std::vector<TDictionaryEntry> items_;
    std::vector<TDictionaryEntry> hostList_;  // the host's own list, which a load only empties
};

struct TEntrustDirection {
    std::string entrustDirection;  // 1
    std::string directionName;     // at most 8
    std::string stockBs;           // 1
    std::string fundBs;            // 1
    std::string reportBs;          // 1
    std::string directionCaption;  // at most 36
};

class TEntrustDirections {
  public:
    bool Loaded() const { return loaded_; }
    const std::vector<TEntrustDirection>& Records() const { return records_; }
    // Directions whose code occurs in `filter` ("all" admits every one).
    void FillList(StringList& list, char separator, std::string_view filter);
    // c_report_bs of the direction; Error "指定委托方向的申报方向空缺！" when missing or empty.
    std::string ReportDirection(std::string_view direction);
    void Load();

  private:
    bool loaded_ = false;
    std::vector<TEntrustDirection> records_;
};

struct TStockType {
    std::string exchangeType;      // 1
    std::string stockType;         // 1
    std::string stockTypeCaption;  // at most 8
    std::string fundFrozenType;    // 1
    std::int32_t amountPerHand = 0;
    std::int32_t buyUnit = 0;
    std::int32_t saleUnit = 0;
    double faceValue = 0;
    double priceStep = 0;
    std::string entrustPermit;   // at most 20
    std::string operatePermit;   // at most 10
    std::string fundRealback;    // 1
    std::string stockRealback;   // 1
    std::string reportUnitType;  // 1
    std::string defaultPrice;    // 1
    double maxPercent = 0;
};

class TStockTypes {
  public:
    bool Loaded() const { return loaded_; }
    const std::vector<TStockType>& Records() const { return records_; }
    // Each stock type once, with the caption of its first record.
    void FillList(StringList& list, char separator);
    void Load();

  private:
    bool loaded_ = false;
    std::vector<TStockType> records_;
};

struct TStockCode {
    std::string stockCode;     // at most 255
    std::string reportCode;    // at most 255
    std::string exchangeType;  // 1
    long double upLimitedPrice = 0;
    long double downLimitedPrice = 0;
    double lastPrice = 0;
    std::string stockName;  // at most 48
    std::string stockType;  // 1
    long double turnoverAmount = 0;
    long double totalAmount = 0;
    std::int32_t hgDays = 0;
    std::string frozenCode;  // at most 255
};

// Not loaded as a whole: the stock-code load appends one security at a time, on demand. A
// security is one code on one exchange: the same code may be listed on several exchanges, and
// each listing is kept.
class TStockCodes {
  public:
    const std::vector<TStockCode>& Records() const { return records_; }
    // Appends the record unless its code is already held on its exchange; returns whether it did.
    bool Append(TStockCode record);

    const TStockCode* Find(std::string_view code) const;
    // Find; when missing (and the code is not empty) loads it from the back office and finds
    // again. Error "证券代码[code]不存在" when still missing.
    const TStockCode& Get(std::string_view code);
    std::string ExchangeTypeOf(std::string_view code);
    // With an empty exchange type as Find. Never loads.
    const TStockCode* FindByExchange(std::string_view code, std::string_view exchangeType) const;
    const TStockCode& GetByExchange(std::string_view code, std::string_view exchangeType) const;
    std::string StockTypeOf(std::string_view code, std::string_view exchangeType) const;

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::vector<TStockCode> records_;
    // The positions of each code's records in order: the imports look a code up per record, and
    // the host loads every security at login.
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> positions_;
};

struct TExchange {
    std::string exchangeType;         // 1
    std::string exchangeName;         // at most 8
    std::string exchangeCaption;      // at most 36
    std::string property;             // at most 32
    std::string stop;                 // 1
    std::string squareTimes;          // 1
    std::string stockholderRegister;  // 1
    std::int32_t amOpenTime = 0;
    std::int32_t amCloseTime = 0;
    std::int32_t pmOpenTime = 0;
    std::int32_t pmCloseTime = 0;
    std::int32_t accountLen = 0;
};

class TExchanges {
  public:
    bool Loaded() const { return loaded_; }
    const std::vector<TExchange>& Records() const { return records_; }
    // Error "交易类别[type]不存在" when missing.
    const TExchange& Get(std::string_view exchangeType);
    std::string Property(std::string_view exchangeType);
    void Load();

  private:
    bool loaded_ = false;
    std::vector<TExchange> records_;
};

// The departments cache of the host; the module reads departments fresh with its own list reader.
class TDepartments {};

// One object of each kind, as the host owns them. The host stand-in and the runner hold one of
// these and put its pointers into the context record.
struct HostCaches {
    TDictionary dictionary;
    TEntrustDirections entrustDirections;
    TStockTypes stockTypes;
    TStockCodes stockCodes;
    TExchanges exchanges;
    TDepartments departments;
};

class TUnpackSection;
// The stock-code record of the current answer row of a stock-code query (texts trimmed, the name
// cut to 48 bytes, the flags to their first character).
TStockCode StockCodeFromRow(const TUnpackSection& rows);

// Loads one security into the stock-code cache. True when a row came back and the cache did not
// hold that code on that exchange yet (then the record was appended).
bool LoadStockCode(TStockCodes& cache, std::string_view code);

}  // namespace vesk
