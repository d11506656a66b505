#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// The decimal integer that is the whole of `text`: an optional '-' and digits, nothing before or
// after them. Nothing when the text is empty, holds anything else, or leaves the 32-bit range;
// callers decide whether that means a default or an error.
std::optional<std::int32_t> WholeInteger(std::string_view text);
// The same within 64 bits, for counts and file sizes that outgrow 32.
std::optional<std::int64_t> WholeInteger64(std::string_view text);

}  // namespace vesk
