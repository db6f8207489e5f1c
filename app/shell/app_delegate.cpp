#include "app/shell/app_delegate.h"

#include <utility>

#include "app/core/app_environment.h"
#include "app/core/app_update_service.h"
#include "app/core/app_updater.h"
#include "app/shell/status_item.h"

namespace shell {

base::Result<std::unique_ptr<AppDelegate>> AppDelegate::Create(std::function<void()> quit,
                                                               const AppFolders& folders) {
  std::unique_ptr<AppDelegate> delegate(new AppDelegate(std::move(quit)));
  auto services = AppServices::Create(delegate->main_, folders);
  if (!services) return std::unexpected(services.error());
  delegate->services_ = std::move(*services);
  // The update service is made on first use (a check, or the server refusing this version).
  core::AppUpdateService::setSharedOptions([delegate = delegate.get()] {
    core::Dependencies& dependencies = delegate->dependencies();
    return core::AppUpdateServiceOptions(core::BundleInfo::Main(), delegate->update_host_,
                                         dependencies.main, dependencies.scheduler);
  });
  // Joins here: the app context for the build's environment (core::CurrentAppEnvironment())
  // over dependencies(), whose appContext is set right after; creating it starts analytics
  // and diagnostics.
  return delegate;
}

AppDelegate::AppDelegate(std::function<void()> quit) : quit_(std::move(quit)) {}

AppDelegate::~AppDelegate() {
  *alive_ = false;
  status_item_.reset();
  services_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
  // Joins here, synchronously before the launch task: the dashboard panel, with its launch
  // intro when the panel state asks for it.
  startLaunchTask();
}

void AppDelegate::startLaunchTask() {
  // One main-thread task, after the current event, holding the delegate weakly.
  main_.Post([this, alive = alive_] {
    if (!*alive) return;
    // Joins here: the remote-configuration client and the voice-input language list.
    completeLaunch();
  });
}

void AppDelegate::completeLaunch() {
  status_item_ = std::make_unique<StatusItem>([this, alive = alive_] {
    if (*alive) quit_();
  });
  status_item_->Show();
  // Joins here, in this order: the status menu rebuilt for the saved signed-in user and that
  // user's data loaded; the launching-state subscription (sign-in window on signUp, launch
  // dashboard on main); AppContext::restoreSavedAuth; the sign-in state subscription; the
  // live-channel intent handler; the observers of working agents, coding sessions, workflows,
  // sessions, inbox threads, workstations, notifications and the main state.
}

void AppDelegate::applicationDidResignActive() {
  // Joins here: a main-thread task that awaits the analytics flush, so queued events go out
  // when the user leaves the app.
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  // Joins here: the frames of the visible windows are saved. Running agents, the live channel
  // and analytics are left alone.
}

}  // namespace shell
