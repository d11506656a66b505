#include "tasks/progress.h"

#include "common/text.h"
#include "common/ui_services.h"

namespace vesk {
namespace {

ProgressViewFactory gViewFactory;
std::unique_ptr<TCommProgress> gProgress;

}  // namespace

void SetProgressViewFactory(ProgressViewFactory factory) {
    gViewFactory = std::move(factory);
}

TCommProgress::TCommProgress() : view_(gViewFactory ? gViewFactory() : nullptr) {
    state_.caption = "通讯状态显示"_gbk;
    state_.panelText = "正在与中间件通讯，请稍候..."_gbk;
}

void TCommProgress::hbbStopClick() {
    state_.stopRequested =
        Ui().ShowMessage(MessageKind::Confirmation, "确定要停止吗"_gbk) == MessageAnswer::Ok;
}

void TCommProgress::Update(const std::string& text, const std::string& caption) {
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

bool ShowProgress(const std::string& text, const std::string& caption) {
    if (!gProgress) {
        gProgress = std::make_unique<TCommProgress>();
    }
    Ui().ProcessMessages();
    // The window may have been closed while messages ran.
    if (!gProgress) {
        gProgress = std::make_unique<TCommProgress>();
    }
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

}  // namespace vesk
