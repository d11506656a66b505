#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Everything the module asks of the user interface outside its own windows: modal message boxes,
// letting pending window messages through during long operations, and the file dialogs. Qt
// implements it in the module library; the runner and the tests use HeadlessUi.
namespace vesk {

enum class MessageKind {
    Information,   // one OK button
    Error,         // one OK button
    Confirmation,  // OK and Cancel
};

enum class MessageAnswer { Ok, Cancel };

class UiServices {
  public:
    virtual ~UiServices() = default;
    // Shows a modal box with GBK `text`; returns the button pressed (Ok for one-button boxes).
    virtual MessageAnswer ShowMessage(MessageKind kind, const std::string& text) = 0;
    // Lets pending window messages run (button presses, timer ticks of other windows).
    virtual void ProcessMessages() = 0;
};

// The module-wide user-interface services: a headless one that records boxes unless a program
// installed another.
UiServices& Ui();
// Installs `ui` (not owned; must outlive its use); nullptr puts the default back.
void InstallUi(UiServices* ui);

// Records every box; answers confirmations from a queue of answers (Ok when the queue is empty).
// An optional echo function sees every box as it is shown (the runner prints them).
class HeadlessUi : public UiServices {
  public:
    struct Box {
        MessageKind kind;
        std::string text;
    };

    MessageAnswer ShowMessage(MessageKind kind, const std::string& text) override;
    void ProcessMessages() override;

    void QueueAnswer(MessageAnswer answer) { answers_.push_back(answer); }
    // Runs during ProcessMessages, so a test can press a button in the middle of an operation.
    void OnProcessMessages(std::function<void()> action) { onProcess_ = std::move(action); }
    void EchoTo(std::function<void(const Box&)> echo) { echo_ = std::move(echo); }

    const std::vector<Box>& Boxes() const { return boxes_; }
    void Clear() { boxes_.clear(); }

  private:
    std::vector<Box> boxes_;
    std::deque<MessageAnswer> answers_;
    std::function<void()> onProcess_;
    std::function<void(const Box&)> echo_;
};

// Installs a HeadlessUi for a scope and puts the previous services back.
class ScopedHeadlessUi : public HeadlessUi {
  public:
    ScopedHeadlessUi();
    ~ScopedHeadlessUi() override;
    ScopedHeadlessUi(const ScopedHeadlessUi&) = delete;
    ScopedHeadlessUi& operator=(const ScopedHeadlessUi&) = delete;

  private:
    UiServices* previous_;
};

}  // namespace vesk
