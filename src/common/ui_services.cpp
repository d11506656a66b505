/*
 * Gives the module one place to reach its message boxes. Ui() returns the UiServices set by
 * InstallUi, or a process-wide HeadlessUi created on first use. The pointer is not owned.
 * ScopedHeadlessUi installs itself for its lifetime and puts back the previous one, so scopes must
 * end in reverse order.
 */
#include "common/ui_services.h"

namespace vesk {
namespace {

UiServices* gInstalledUi = nullptr;

HeadlessUi& DefaultUi() {
    static HeadlessUi ui;
    return ui;
}

}  // namespace

UiServices& Ui() {
    return gInstalledUi ? *gInstalledUi : DefaultUi();
}

void InstallUi(UiServices* ui) {
    gInstalledUi = ui;
}

// Every box is recorded and echoed. Only a confirmation consumes a queued answer, and a
// confirmation with an empty queue gets Ok, as every other kind does.
MessageAnswer HeadlessUi::ShowMessage(MessageKind kind, const std::string& text) {
    boxes_.push_back({kind, text});
    if (echo_) {
        echo_(boxes_.back());
    }
    if (kind != MessageKind::Confirmation || answers_.empty()) {
        return MessageAnswer::Ok;
    }
    MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void HeadlessUi::ProcessMessages() {
    if (onProcess_) {
        auto action = onProcess_;  // the action may replace itself
        action();
    }
}

ScopedHeadlessUi::ScopedHeadlessUi() : previous_(gInstalledUi) {
    InstallUi(this);
}
ScopedHeadlessUi::~ScopedHeadlessUi() {
    InstallUi(previous_);
}

}  // namespace vesk
