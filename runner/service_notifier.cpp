/*
 * The first Alive reports ready and feeds the watchdog; later calls only feed it.
 */
#include "runner/service_notifier.h"

#include <systemd/sd-daemon.h>

namespace vesk::runner {

void ServiceNotifier::Alive() {
    sd_notify(0, ready_ ? "WATCHDOG=1" : "READY=1\nWATCHDOG=1");
    ready_ = true;
}

void ServiceNotifier::Stopping() {
    sd_notify(0, "STOPPING=1");
}

}  // namespace vesk::runner
