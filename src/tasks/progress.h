#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The module's one progress window, and the reporter through which long operations say how far
// they are. The window shows a text and, while an operation counts, a bar; its 停止 button (after
// a confirmation) asks the operation to stop until the window is closed.
namespace vesk {

// How far a long operation is: `done` of `total` records, rows, pages or days, whatever it walks.
// A total of 0 counts nothing: no bar.
struct ProgressCount {
    std::int64_t done = 0;
    std::int64_t total = 0;
    friend bool operator==(const ProgressCount&, const ProgressCount&) = default;
};

// What the window shows; the view draws it.
struct ProgressState {
    std::string caption;
    std::string panelText;
    bool stopRequested = false;
    ProgressCount count;  // the bar under the text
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
    void ShowCount(const ProgressCount& count);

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

// Shows the progress window for one operation and closes it however the operation ends, so that
// a failure does not leave it open over the task window.
class ProgressWindowScope {
  public:
    ProgressWindowScope(const std::string& text, const std::string& caption);
    ~ProgressWindowScope();
    ProgressWindowScope(const ProgressWindowScope&) = delete;
    ProgressWindowScope& operator=(const ProgressWindowScope&) = delete;

    // Shows the closing text, then closes the window.
    void Finish(const std::string& text);

  private:
    std::string caption_;
    bool open_ = true;
};

// Who else shows the counts besides the progress window: the runner's terminal line.
class ProgressListener {
  public:
    virtual ~ProgressListener() = default;
    // `what` names the operation as its log lines do (GBK).
    virtual void ShowCount(const std::string& what, const ProgressCount& count) = 0;
    // The operation has ended or stopped: nothing is counting now.
    virtual void Finished() = 0;
};

// The one seam through which every long operation reports its counts and asks whether to go on.
// The task window owns one. Counts go to the open progress window and to the listener, at most a
// few times a second by the module clock's tick counter, so that counting every record costs
// nothing worth measuring. A stop is asked for by the progress window's 停止 or by the owner's
// stop predicate (the runner's SIGINT and SIGTERM); the operation honours it at its next record
// and logs StoppedText with its own prefix.
class TProgressReporter {
  public:
    // Milliseconds between two updates shown.
    static constexpr std::uint32_t kShowEveryTicks = 250;

    explicit TProgressReporter(std::function<bool()> stopRequested = nullptr)
        : stopRequested_(std::move(stopRequested)) {}

    // Not owned; must outlive its use, or be replaced by nullptr first.
    void Listen(ProgressListener* listener) { listener_ = listener; }

    // Starts counting `total` items of the operation named `what`; shown at once.
    void Begin(std::string what, std::int64_t total);
    // `done` items are handled. False when the operation is to stop before its next item.
    bool Count(std::int64_t done);
    // Shows the last count and tells the listener nothing counts any more.
    void End();

    bool StopRequested() const;
    const ProgressCount& Counted() const { return count_; }
    // "已停止，已处理i/N条" with the current count (GBK): the end of an operation's stop line.
    std::string StoppedText() const;

  private:
    void Show();

    std::function<bool()> stopRequested_;
    ProgressListener* listener_ = nullptr;
    std::string what_;
    ProgressCount count_;
    std::uint32_t shownAt_ = 0;
    bool counting_ = false;
};

// Counts an operation for its scope: Begin at construction, End however it leaves.
class ProgressCounting {
  public:
    ProgressCounting(TProgressReporter& reporter, std::string what, std::int64_t total)
        : reporter_(reporter) {
        reporter_.Begin(std::move(what), total);
    }
    ~ProgressCounting() { reporter_.End(); }
    ProgressCounting(const ProgressCounting&) = delete;
    ProgressCounting& operator=(const ProgressCounting&) = delete;

  private:
    TProgressReporter& reporter_;
};

}  // namespace vesk
