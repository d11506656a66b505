#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strutils.h"

// Back-office reference data that the module reads itself: the integer dictionary (read once per
// module life), system configuration values (queried on every lookup), and pick lists of
// departments, the operator's projects and asset groups (queried on every call). The pick lists
// append lines code + separator + caption.
namespace vesk {

class TOperator;

struct TIntDictionaryEntry {
    std::int32_t branchId = 0;  // -1: valid for every branch
    std::int32_t key = 0;       // list number (1006: risk indicators)
    std::int32_t value = 0;     // code within the list; below 1 never listed
    std::string accessLevel;    // one character
    std::string supportBranch;  // one character
    std::string extend;         // one character
    std::string caption;        // at most 128 bytes
    std::string reserve;        // flag characters read by position
};

class TIntDictionary {
  public:
    // The module's one integer dictionary, created on first use.
    static TIntDictionary& Instance();

    bool Loaded() const { return loaded_; }
    const std::vector<TIntDictionaryEntry>& Records() const { return records_; }
    // Clears `list`; loads once; appends value + separator + caption of the matching entries.
    void FillList(StringList& list, char separator, std::int32_t branch, std::int32_t key);
    // vc_reserve of the first matching entry among what is loaded (never loads); empty if none.
    std::string Reserve(std::int32_t key, std::int32_t value, std::int32_t branch) const;
    void Load();

  private:
    bool loaded_ = false;
    std::vector<TIntDictionaryEntry> records_;
};

class TSysConfig {
  public:
    static TSysConfig& Instance();
    // str_config of the first row; a condition for each argument that is not -1 (config id: > 0).
    std::string StringValue(std::int32_t configId, std::int32_t branch, std::int32_t operatorCode,
                            std::int32_t project) const;
    // int_config of the first row, 0 if none; all four conditions always present.
    std::int32_t IntegerValue(std::int32_t configId, std::int32_t branch, std::int32_t operatorCode,
                              std::int32_t project) const;
};

// The system configuration ids of the prefixes that make a report code the back office's stock
// code.
inline constexpr std::int32_t kInterbankBondPrefixId = 1008;
inline constexpr std::int32_t kOffExchangeFundPrefixId = 1004;
inline constexpr std::int32_t kOffExchangeMoneyFundPrefixId = 1005;
inline constexpr std::int32_t kRegistrarFundPrefixId = 1010;
inline constexpr std::int32_t kRegistrarMoneyFundPrefixId = 1011;

// The exchange types (c_exchange_type) whose codes carry a prefix.
inline constexpr std::string_view kInterbankExchange = "3";
inline constexpr std::string_view kOffExchangeFunds = "4";
inline constexpr std::string_view kFundRegistrar = "6";

// The prefix id of a security by its exchange type: interbank bonds, and open-end funds off
// exchange or at the fund registrar, money-market funds with a prefix of their own. Codes of
// other exchanges (listed securities) carry none.
std::optional<std::int32_t> CodePrefixId(std::string_view exchangeType, bool moneyMarketFund);

// The code prefixes of the system configuration, each asked of the back office once, when first
// needed: one of these lives as long as one run of an import or one page of a synchronisation.
class CodePrefixes {
  public:
    // The prefix of a security by its exchange type (CodePrefixId); empty where it carries none
    // or the configuration has no text.
    std::string Of(std::string_view exchangeType, bool moneyMarketFund = false);

  private:
    std::map<std::int32_t, std::string> values_;
};

// Kind '0': departments of kind 0; '1': all others; anything else: all.
void FillDepartmentList(StringList& list, char separator, char kind);
// Never raises: a failure is shown as "读取柜员可操作项目出错：" + its text.
void FillOperatorProjectList(const TOperator& op, StringList& list, char separator, int viewFlag);
// All asset groups through function 5190; raises the request's error text, and leaves `list`
// untouched, when it fails.
void FillAssetGroupList(StringList& list, char separator);

}  // namespace vesk
