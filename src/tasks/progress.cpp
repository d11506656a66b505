/*
 * Keeps one progress window for the whole process in gProgress: ShowProgress creates it on first
 * use and CloseProgress destroys it. The window's view comes from the factory set by
 * SetProgressViewFactory, which is read only when a window is constructed. TCommProgress holds the
 * shown state and redraws its view after each change. ProgressWindowScope pairs one show with one
 * close. TProgressReporter sends counts to whichever window is current and to its listener at
 * throttled intervals, and it combines the window's stop button with the owner's stop predicate.
 */
#include "tasks/progress.h"

#include "common/clock.h"
#include "common/text.h"
#include "common/ui_services.h"

namespace vesk {
namespace {

// Read only in TCommProgress's constructor, so changing the factory affects only windows created
// afterwards.
ProgressViewFactory gViewFactory;
std::unique_ptr<TCommProgress> gProgress;

}  // namespace

void SetProgressViewFactory(ProgressViewFactory factory) {
    gViewFactory = std::move(factory);
}

// With no factory installed the view is null, and state changes are kept but never drawn.
TCommProgress::TCommProgress() : view_(gViewFactory ? gViewFactory() : nullptr) {
    state_.caption = "通讯状态显示"_gbk;
    state_.panelText = "正在与中间件通讯，请稍候..."_gbk;
}

void TCommProgress::hbbStopClick() {
    state_.stopRequested =
        Ui().ShowMessage(MessageKind::Confirmation, "确定要停止吗"_gbk) == MessageAnswer::Ok;
}

void TCommProgress::Update(const std::string& text, const std::string& caption) {
    // While a stop is requested, new panel text is ignored so the panel keeps its earlier text;
    // the caption and the count still update.
    if (!state_.stopRequested) {
        state_.panelText = text;
    }
    if (!caption.empty()) {
        state_.caption = caption;
    }
    if (view_) {
        view_->Show(state_);
    }
}

void TCommProgress::ShowCount(const ProgressCount& count) {
    state_.count = count;
    if (view_) {
        view_->Show(state_);
    }
}

bool ShowProgress(const std::string& text, const std::string& caption) {
    if (!gProgress) {
        gProgress = std::make_unique<TCommProgress>();
    }
    // Pending messages may run the stop button or close the window, which resets gProgress; that
    // is why gProgress is checked again afterwards.
    Ui().ProcessMessages();
    // The window may have been closed while messages ran.
    if (!gProgress) {
        gProgress = std::make_unique<TCommProgress>();
    }
    // The stop flag is read before the update, so the result reflects any click handled by the
    // messages just processed.
    const bool goOn = !gProgress->State().stopRequested;
    gProgress->Update(text, caption);
    return goOn;
}

void CloseProgress() {
    gProgress.reset();
}

TCommProgress* CurrentProgress() {
    return gProgress.get();
}

ProgressWindowScope::ProgressWindowScope(const std::string& text, const std::string& caption)
    : caption_(caption) {
    ShowProgress(text, caption_);
}

// Closes only when Finish has not already closed the window.
ProgressWindowScope::~ProgressWindowScope() {
    if (open_) {
        CloseProgress();
    }
}

void ProgressWindowScope::Finish(const std::string& text) {
    ShowProgress(text, caption_);
    CloseProgress();
    open_ = false;
}

void TProgressReporter::Begin(std::string what, std::int64_t total) {
    what_ = std::move(what);
    count_ = {0, total};
    counting_ = true;
    Show();
}

bool TProgressReporter::Count(std::int64_t done) {
    count_.done = done;
    // Only the stored count changes on most calls. With calls every 100 ms after a show at 0, the
    // window and listener next see the count at the call at 300 ms.
    if (ElapsedTicks(shownAt_, TickCount()) >= kShowEveryTicks) {
        Show();
    }
    return !StopRequested();
}

// Calling End without a Begin does nothing. Otherwise End shows the final count, clears the
// window's bar by setting a zero total, and then tells the listener.
void TProgressReporter::End() {
    if (!counting_) {
        return;
    }
    Show();
    counting_ = false;
    if (auto* window = CurrentProgress()) {
        window->ShowCount({});
    }
    if (listener_) {
        listener_->Finished();
    }
}

bool TProgressReporter::StopRequested() const {
    const TCommProgress* window = CurrentProgress();
    // Either source on its own is enough to stop; with no window open and no predicate, nothing is
    // requested.
    return (window && window->State().stopRequested) || (stopRequested_ && stopRequested_());
}

// For example, 40 done of a total of 100 gives text ending in "40/100" followed by the unit.
std::string TProgressReporter::StoppedText() const {
    return "已停止，已处理"_gbk + std::to_string(count_.done) + "/" + std::to_string(count_.total) +
           "条"_gbk;
}

void TProgressReporter::Show() {
    // The show time is reset even when no window or listener exists, so the throttling in Count
    // still applies.
    shownAt_ = TickCount();
    if (auto* window = CurrentProgress()) {
        window->ShowCount(count_);
    }
    if (listener_) {
        listener_->ShowCount(what_, count_);
    }
}

}  // namespace vesk
