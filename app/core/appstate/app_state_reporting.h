#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/main_queue.h"

namespace appstate {

// One top-level window as app-state reporting sees it.
struct WindowInfo {
  // The window's kind: the class name of the widget (or window) behind it.
  std::string kind;
  bool visible = false;
  // Has a title bar (a normal window or dialog, not frameless).
  bool titled = false;
  // A floating panel (a tool window, the dashboard): never listed.
  bool panel = false;
};

// What app-state reporting reads of the window system, and the changes it watches. The Qt one
// is QtWindowSource; tests use a source of their own.
class WindowSource {
 public:
  struct Observers {
    std::function<void()> keyWindowChanged;
    // A window is closing or being hidden (it may still be listed).
    std::function<void()> windowWillClose;
    // A screen came or went.
    std::function<void()> screensChanged;
  };

  virtual ~WindowSource() = default;
  // The app's top-level windows, in the app's order.
  virtual std::vector<WindowInfo> windows() const = 0;
  // The kind of the window with keyboard focus (listed or not), if any.
  virtual std::optional<std::string> keyWindowKind() const = 0;
  virtual int screenCount() const = 0;
  // Starts watching; observers run on the main thread.
  virtual void observe(Observers observers) = 0;
};

// One transition of a reported domain.
struct Transition {
  std::string domain;
  std::string state;
  std::vector<std::pair<std::string, std::string>> metadata;

  bool operator==(const Transition&) const = default;
};
using TransitionSink = std::function<void(const Transition&)>;

// The sink of the app: the crash reports' app states (platform::crash::StateReporter).
TransitionSink CrashReportSink();

// Reports which of the app's windows are open and which one is key (domain "window": the key
// window's kind, or "none", with the metadata "open" = the kinds of the listed windows, each
// once, sorted, joined with ","; listed = visible, titled and not a panel), and how many
// screens are connected (domain "display": "<n> displays"). Each domain reports once at
// construction and then only when its value changes. Window changes are looked at one turn of
// the main queue later (a closing window is still listed while it closes); screen changes at
// once. Main thread.
class AppStateReporting {
 public:
  // {"window", "display"}.
  static const std::set<std::string>& reportingDomains();

  AppStateReporting(WindowSource& source, core::MainQueue& main,
                    TransitionSink sink = CrashReportSink());
  ~AppStateReporting();

  AppStateReporting(const AppStateReporting&) = delete;
  AppStateReporting& operator=(const AppStateReporting&) = delete;

  void reportWindowState();
  void reportDisplayState();

 private:
  struct WindowState {
    std::optional<std::string> label;
    std::string open;
  };

  WindowSource& source_;
  core::MainQueue& main_;
  TransitionSink sink_;
  std::optional<WindowState> window_state_;
  std::optional<std::string> display_label_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace appstate
