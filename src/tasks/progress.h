#pragma once

#include <functional>
#include <memory>
#include <string>

// The module's one progress window: long operations show a text in it and ask, at each call,
// whether they may go on; its 停止 button (after a confirmation) makes the answer false until the
// window is closed.
namespace vesk {

// What the window shows; the view draws it.
struct ProgressState {
    std::string caption;
    std::string panelText;
    bool stopRequested = false;
};

// The view of the progress window. The Qt one is a small modeless window; without one installed
// the progress state is kept but not drawn.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    virtual void Show(const ProgressState& state) = 0;
};
using ProgressViewFactory = std::function<std::unique_ptr<ProgressView>()>;
void SetProgressViewFactory(ProgressViewFactory factory);

class TCommProgress {
  public:
    TCommProgress();
    const ProgressState& State() const { return state_; }
    // Asks "确定要停止吗"; OK requests the stop, Cancel withdraws an earlier request.
    void hbbStopClick();
    void Update(const std::string& text, const std::string& caption);

  private:
    ProgressState state_;
    std::unique_ptr<ProgressView> view_;
};

// Shows `text` (and `caption` unless empty) after letting pending messages through; false once
// the user asked to stop. Creates the window on first use.
bool ShowProgress(const std::string& text, const std::string& caption);
void CloseProgress();
// The open progress window, or nullptr.
TCommProgress* CurrentProgress();

}  // namespace vesk
