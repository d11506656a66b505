#pragma once

#include <cstddef>

// What the host does at login before any module runs, shared by the host stand-in and the runner.
namespace vesk {

class TCommClient;
class TStockCodes;

// Loads every security of the back office (derezuze2..stockcodes, one 6900 query) into the
// stock-code cache, as the host does at login, so that look-ups that never load (by exchange)
// find them. Securities the cache already holds (a code on its exchange) are kept as they are.
// Returns the number appended.
// Throws Error with the client's text or the back office's error_info when the query fails;
// the cache then holds what it held before.
std::size_t LoadAllStockCodes(TCommClient& client, TStockCodes& cache);

}  // namespace vesk
