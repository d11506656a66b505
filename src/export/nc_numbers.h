#pragma once

#include <string>

#include "middleware/packet.h"

// Numbers as the NC DBF files hold them in their N fields.
namespace vesk {

enum class NumberFit { Fits, NotANumber, TooWide };

// Sets `text` to `value` as an N field of `length` characters with `decimals` decimals holds
// it: exactly `decimals` decimals, rounded half away from zero on the value's decimal form, an
// optional '-' and no blanks (the DBF class aligns it to the right). An empty text (NULL) gives
// an empty field. A value that is not a plain decimal number (a thousands separator, an
// exponent, any other character), or whose text would not fit `length`, is not written: `text`
// is then unspecified.
NumberFit NcNumberField(const PacketValue& value, int length, int decimals, std::string& text);

}  // namespace vesk
