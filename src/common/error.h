#pragma once

#include <stdexcept>
#include <string>

namespace vesk {

// An operation fails by throwing Error; what() is the GBK text to show the operator, built from
// the module's fixed texts and the back office's error_info. The code that started the work
// catches it once and reports it (a task-log line or an error box).
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vesk
