#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/clock.h"

namespace vesk {

// A watched interface file may still be being copied in when its time changes; importing it then
// gives a spurious failure or, worse, a short import that looks complete. The watch counts a file
// as ready only once its size and modification time have stayed the same for the settle time.
class FileSettleWatch {
  public:
    // Whether the file at `path`, seen now as `seen`, has stopped changing for `settleSeconds`.
    // Call it on every look at the file: each look that finds the file changed starts the wait
    // again.
    bool Settled(const std::string& path, const FileVersion& seen, DateTime now, int settleSeconds);

  private:
    std::string path_;
    std::optional<FileVersion> lastSeen_;
    std::int64_t unchangedSince_ = 0;  // LocalSeconds
};

}  // namespace vesk
