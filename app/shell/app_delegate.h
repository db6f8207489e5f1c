#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/core/analytics_service.h"
#include "app/core/app_context.h"
#include "app/core/diagnostics_reporter.h"
#include "app/core/publisher.h"
#include "app/shell/app_services.h"
#include "app/shell/qt_main_queue.h"
#include "app/shell/qt_update_host.h"
#include "base/error.h"

namespace shell {

class StatusItem;

// The top of the desktop app: created once by the program on the main thread, it owns every
// long-lived object of the shell (the main queue, the status item) and reacts to the
// application's lifecycle. Windows and callbacks it hands out hold it only weakly.
//
// Built so far: the main queue, the shared services and their core::Dependencies, product
// analytics, the diagnostics reporter, the app context for the build's environment, the shared
// update service's options, the launch sequence (status item, launching-state subscription,
// restoring the saved sign-in) and the status item with its quit entry. The places where the app
// context, the dashboard, the status menu's user and task rows, the sign-in window and the session
// observers join are marked "Joins here".
class AppDelegate {
 public:
  // `quit` ends the application's event loop (QApplication::quit in the program). Fails when
  // the app's folders or stores cannot be set up.
  static base::Result<std::unique_ptr<AppDelegate>> Create(std::function<void()> quit,
                                                           const AppFolders& folders);
  ~AppDelegate();

  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The launch sequence, run once from the event loop when the application has started.
  void applicationDidFinishLaunching();
  // The user left the app (it is no longer the active application).
  void applicationDidResignActive();
  // Runs once when the application is about to quit, synchronously on the main thread.
  void applicationWillTerminate();

  core::MainQueue& main() { return main_; }
  core::Dependencies& dependencies() { return services_->dependencies(); }
  core::AppContext& appContext() { return *app_context_; }
  // The status item, once the launch task has built it.
  StatusItem* statusItem() const { return status_item_.get(); }

 private:
  explicit AppDelegate(std::function<void()> quit);

  void startLaunchTask();
  void completeLaunch();
  void observeLaunchingState();
  void applyLaunchingState(core::AppContext::LaunchingState state);

  std::function<void()> quit_;
  QtMainQueue main_;
  std::unique_ptr<AppServices> services_;
  // The update service's window onto the app (alerts, quitting).
  QtUpdateHost update_host_;
  std::unique_ptr<core::AnalyticsService> analytics_;
  std::unique_ptr<core::DiagnosticsReporter> diagnostics_;
  std::unique_ptr<core::AppContext> app_context_;
  std::vector<core::Subscription> subscriptions_;
  std::unique_ptr<StatusItem> status_item_;
  bool terminated_ = false;
  // Set in the destructor: tasks posted earlier find it and do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell
