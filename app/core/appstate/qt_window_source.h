#pragma once

#include <QObject>
#include <memory>

#include "app/core/appstate/app_state_reporting.h"

namespace appstate {

// The Qt application's windows and screens: top-level QWindows (a widget's window takes the
// widget's class name as its kind), the focus window as the key window, QGuiApplication's
// screens. Watches QGuiApplication::focusWindowChanged, screenAdded and screenRemoved, and the
// close and hide events of every window. Needs a QGuiApplication; main thread.
class QtWindowSource final : public QObject, public WindowSource {
 public:
  QtWindowSource();
  ~QtWindowSource() override;

  std::vector<WindowInfo> windows() const override;
  std::optional<std::string> keyWindowKind() const override;
  int screenCount() const override;
  void observe(Observers observers) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Observers observers_;
};

// The app's app-state reporting: a QtWindowSource and an AppStateReporting over it, reporting
// into the crash reports; kept by the diagnostics reporter for the life of the process
// (DiagnosticsReporter::Options::makeAppState). Needs a QGuiApplication; main thread.
std::shared_ptr<void> MakeQtAppStateReporting(core::MainQueue& main);

}  // namespace appstate
