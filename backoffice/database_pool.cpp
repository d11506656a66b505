#include "backoffice/database_pool.h"

namespace vesk::backoffice {

DatabasePool::Lease DatabasePool::Acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            std::unique_ptr<Database> database = std::move(free_.back());
            free_.pop_back();
            return Lease(*this, std::move(database));
        }
    }
    // Opened outside the lock: attaching the files takes a while, and other requests may give
    // theirs back meanwhile.
    std::unique_ptr<Database> database = opener_();
    std::lock_guard lock(mutex_);
    ++openCount_;
    return Lease(*this, std::move(database));
}

std::size_t DatabasePool::OpenCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

void DatabasePool::GiveBack(std::unique_ptr<Database> database) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(database));
}

}  // namespace vesk::backoffice
