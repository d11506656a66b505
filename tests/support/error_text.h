#pragma once

#include <string>

#include "common/error.h"
#include "common/text.h"

namespace vesk::test {

// The error text of `action` in UTF-8, so that a failed comparison reads; "(no error)" when it
// throws none.
template <typename Action>
std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return Utf8(error.what());
    }
    return "(no error)";
}

}  // namespace vesk::test
