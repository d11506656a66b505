#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The decimal text of a packet's floating value: what GetAsString shows, what the back office
// stand-in answers for SQL REAL values and what the NC text files hold.
namespace vesk {

// Precision of a floating value: the number of decimals GetAsString shows (the module sends 0, 2
// or 4; up to kMaxFixedPrecision is accepted). kShortestPrecision shows the shortest decimal form
// that reads back as the same double; the back office stand-in answers SQL REAL values with it.
inline constexpr std::uint8_t kMaxFixedPrecision = 17;
inline constexpr std::uint8_t kShortestPrecision = 0xFF;

// `value` with `precision` decimals, fixed notation ("-0.00" is shown as "0.00").
std::string FormatPacketFloat(double value, std::uint8_t precision);

// Room that WritePacketFloat may need: the longest fixed form of a double, its sign and decimals.
inline constexpr std::size_t kMaxPacketFloatChars = 400;

// FormatPacketFloat's text written at `out`, which must have kMaxPacketFloatChars bytes of room,
// for writers that gather many values in one buffer; returns the end of the text.
char* WritePacketFloat(char* out, double value, std::uint8_t precision);

}  // namespace vesk
