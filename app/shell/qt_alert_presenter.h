#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>

#include "app/core/alert_presenter.h"

class QMessageBox;

namespace shell {

// Alerts as application-modal message boxes that leave the event loop running: `present` shows
// the box in front and returns; the answer comes later through `done`. Main thread; needs a
// QApplication, and must be destroyed before it.
class QtAlertPresenter final : public core::AlertPresenter {
 public:
  QtAlertPresenter() = default;
  // Closes the alerts still open; their `done` runs with -1.
  ~QtAlertPresenter() override;

  QtAlertPresenter(const QtAlertPresenter&) = delete;
  QtAlertPresenter& operator=(const QtAlertPresenter&) = delete;

  // A box with the alert's texts and buttons in their order (the first the default; "OK" alone
  // when none are given). Escape and the window's close button press the last button; a box
  // closed otherwise (rejected, deleted) answers -1.
  void present(const core::Alert& alert, std::function<void(int button)> done) override;

  // The alerts waiting for an answer, oldest first.
  std::vector<QMessageBox*> openAlerts() const;

 private:
  struct Open {
    QPointer<QMessageBox> box;
    // Emptied once the answer is given.
    std::shared_ptr<std::function<void(int)>> done;
  };
  std::vector<Open> open_;
};

}  // namespace shell
