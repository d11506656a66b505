#pragma once

#include <string>

namespace vesk {

// Two schedulers on one program folder would both import every new interface file. The one that
// starts first holds an exclusive lock on a file in the folder for as long as it schedules; the
// system drops the lock when the process ends, however it ends.
class SchedulerLock {
  public:
    // Takes the lock of `folder` (the file vesk.lock in it). Throws Error naming the process
    // that holds it, or the file that could not be opened.
    explicit SchedulerLock(const std::string& folder);
    ~SchedulerLock();
    SchedulerLock(const SchedulerLock&) = delete;
    SchedulerLock& operator=(const SchedulerLock&) = delete;

  private:
    int descriptor_ = -1;
};

}  // namespace vesk
