#pragma once

#include <cstddef>
#include <cstdint>

// The host's login context: a packed record that the host owns and fills and the module only
// reads. Its byte offsets are the host's ABI. On a 32-bit build every field sits at its documented
// offset (pointers are 4 bytes; checked by tests/context/host_context_layout_m32.cc, compiled with
// -m32). A 64-bit build keeps the same fields in the same order with 8-byte pointer slots, so the
// offsets from the first pointer slot on move; docs/architecture.md lists both layouts. The module
// reads the record only through the accessors in context/host.h.
namespace vesk {

class TCommClient;
class TOperator;
class TDictionary;
class TExchanges;
class TStockCodes;
class TStockTypes;
class TEntrustDirections;
class TDepartments;
class TSystemInfo;

#pragma pack(push, 1)
struct THostContext {
    std::uint16_t menuId = 0;             // 0: compared unsigned with 794, sent signed
    std::uint16_t branchNo = 0;           // 2
    std::int16_t operatorCode = 0;        // 4
    char unused6[13] = {};                // 6
    char operatorPassword[11] = {};       // 19: zero-terminated
    std::uint16_t routingNo = 0;          // 30
    char unused32[2] = {};                // 32
    TCommClient* commClient = nullptr;    // 34
    char unused38[53] = {};               // 38 (32-bit)
    std::int32_t stationNo = 0;           // 91
    char unused95[11] = {};               // 95
    std::int32_t projectListValue = 0;    // 106: handed to the operator's project list loader
    std::int32_t interfaceVersion = 0;    // 110
    char unused114[1016] = {};            // 114
    TOperator* operatorObject = nullptr;  // 1130
    TDictionary* dictionary = nullptr;    // 1134
    void* unused1138 = nullptr;           // 1138
    TExchanges* exchanges = nullptr;      // 1142
    void* unused1146 = nullptr;           // 1146
    TStockCodes* stockCodes = nullptr;    // 1150
    TStockTypes* stockTypes = nullptr;    // 1154
    TEntrustDirections* entrustDirections = nullptr;  // 1158
    TDepartments* departments = nullptr;              // 1162
    TSystemInfo* systemInfo = nullptr;                // 1166
};
#pragma pack(pop)

// The documented offsets, checked at compile time wherever pointers are 4 bytes wide.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(THostContext, branchNo) == 2);
static_assert(offsetof(THostContext, operatorCode) == 4);
static_assert(offsetof(THostContext, operatorPassword) == 19);
static_assert(offsetof(THostContext, routingNo) == 30);
static_assert(offsetof(THostContext, commClient) == 34);
static_assert(offsetof(THostContext, stationNo) == 91);
static_assert(offsetof(THostContext, projectListValue) == 106);
static_assert(offsetof(THostContext, interfaceVersion) == 110);
static_assert(offsetof(THostContext, operatorObject) == 1130);
static_assert(offsetof(THostContext, dictionary) == 1134);
static_assert(offsetof(THostContext, exchanges) == 1142);
static_assert(offsetof(THostContext, stockCodes) == 1150);
static_assert(offsetof(THostContext, stockTypes) == 1154);
static_assert(offsetof(THostContext, entrustDirections) == 1158);
static_assert(offsetof(THostContext, departments) == 1162);
static_assert(offsetof(THostContext, systemInfo) == 1166);
static_assert(sizeof(THostContext) == 1170);
#else
static_assert(offsetof(THostContext, commClient) == 34);
static_assert(offsetof(THostContext, stationNo) == 95);
static_assert(offsetof(THostContext, operatorObject) == 1134);
static_assert(offsetof(THostContext, systemInfo) == 1206);
#endif

// The operator object of the host: lists the operator's projects.
class TOperator {
  public:
    explicit TOperator(std::int32_t operatorCode) : operatorCode_(operatorCode) {}
    std::int32_t OperatorCode() const { return operatorCode_; }

  private:
    std::int32_t operatorCode_;
};

}  // namespace vesk
