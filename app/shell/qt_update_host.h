#pragma once

#include <string_view>

#include "app/core/app_update_service.h"

namespace shell {

// What the update service asks of the application, with Qt Widgets: its alerts as modal message
// boxes, bringing the app forward, quitting, and its log lines in the system log. Main thread;
// needs a QApplication.
class QtUpdateHost final : public core::UpdateHost {
 public:
  // A message box with the alert's texts and buttons in their order (the first the default;
  // "OK" alone when none are given). Escape and closing the box press the last button. Returns
  // the pressed button's index.
  int runModal(const core::UpdateAlert& alert) override;
  // Raises and activates the app's visible windows.
  void activateIgnoringOtherApps() override;
  // Ends the application's event loop.
  void terminate() override;
  void log(std::string_view line) override;
};

}  // namespace shell
