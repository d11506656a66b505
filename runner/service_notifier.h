#pragma once

// Under systemd (Type=notify) the scheduler says when it is ready and shows that its loop is
// alive, so that a loop that hangs is restarted after WatchdogSec. Outside systemd (no
// NOTIFY_SOCKET) every call does nothing.
namespace vesk::runner {

class ServiceNotifier {
  public:
    // The scheduler ticks: the first call reports it ready, every call feeds the watchdog.
    void Alive();
    void Stopping();

  private:
    bool ready_ = false;
};

}  // namespace vesk::runner
