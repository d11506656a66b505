#pragma once

#include "common/ui_services.h"

namespace vesk::ui {

// Message boxes as Qt modal boxes over the active window, and ProcessMessages as one pass of
// the Qt event loop. Install it with vesk::InstallUi; it holds no state, so one static object
// serves the whole module.
class QtUiServices final : public UiServices {
  public:
    MessageAnswer ShowMessage(MessageKind kind, const std::string& text) override;
    void ProcessMessages() override;
};

}  // namespace vesk::ui
