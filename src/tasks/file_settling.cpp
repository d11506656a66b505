#include "tasks/file_settling.h"

namespace vesk {

bool FileSettleWatch::Settled(const std::string& path, const FileVersion& seen, DateTime now,
                              int settleSeconds) {
    const std::int64_t nowSeconds = LocalSeconds(now);
    const bool firstLook = !lastSeen_ || path_ != path;
    if (firstLook || *lastSeen_ != seen || nowSeconds < unchangedSince_) {
        // The file's own time says when it last changed, so a file that was complete before the
        // watch began is ready at the first look. It says nothing when it lies ahead of this
        // clock (another machine's clock) or when only the size moved (a copy that keeps the
        // source's time); then the wait starts now.
        const std::int64_t modified = LocalSeconds(seen.modified);
        const bool timeTells =
            modified <= nowSeconds && (firstLook || lastSeen_->modified != seen.modified);
        unchangedSince_ = timeTells ? modified : nowSeconds;
        path_ = path;
        lastSeen_ = seen;
    }
    return nowSeconds - unchangedSince_ >= settleSeconds;
}

}  // namespace vesk
