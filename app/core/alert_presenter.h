#pragma once

#include <functional>
#include <string>
#include <vector>

namespace core {

// A question put to the user in a modal alert.
struct Alert {
  std::string message;
  std::string informativeText;
  // In order; the first is the default.
  std::vector<std::string> buttons;
};

// Shows alerts: in the app a modal dialog in front of the activated application, in tests a
// scripted answer. Main thread.
class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  // Shows `alert`; `done` runs once, on the main thread, with the index of the chosen button
  // (-1 when the alert was closed without one).
  virtual void present(const Alert& alert, std::function<void(int button)> done) = 0;
};

}  // namespace core
