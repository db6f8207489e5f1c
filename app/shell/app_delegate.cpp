#include "app/shell/app_delegate.h"

#include <utility>

#include "app/core/analytics_event.h"
#include "app/core/app_environment.h"
#include "app/core/app_update_service.h"
#include "app/core/app_updater.h"
#include "app/core/appstate/qt_window_source.h"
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
  core::Dependencies& dependencies = delegate->dependencies();
  delegate->analytics_ = std::make_unique<core::AnalyticsService>(dependencies);
  dependencies.analytics = delegate->analytics_.get();
  core::AnalyticsService* analytics = delegate->analytics_.get();

  core::DiagnosticsReporter::Options diagnostics_options;
  diagnostics_options.installationID = [analytics] { return analytics->state().installationID; };
  diagnostics_options.appVersion =
      core::BundleInfo::Main().String(core::BundleInfo::kShortVersionKey).value_or("");
  diagnostics_options.stateReportingDomains = {"window", "display"};
  diagnostics_options.makeAppState = [main = &delegate->main_] {
    return appstate::MakeQtAppStateReporting(*main);
  };
  delegate->diagnostics_ = std::make_unique<core::DiagnosticsReporter>(diagnostics_options);
  dependencies.diagnostics = delegate->diagnostics_.get();
  core::DiagnosticsReporter* diagnostics = delegate->diagnostics_.get();

  core::AppContext::Hooks hooks;
  hooks.startAnalytics = [analytics](core::Dependencies& from) { analytics->start(from); };
  hooks.session.recordLogoutAndFlushAnalytics = [analytics](std::function<void()> done) {
    analytics->track(core::AnalyticsEvent::loggedOut());
    analytics->flush(std::move(done));
  };
  hooks.session.resetAnalyticsForLogout = [analytics] { analytics->resetForLogout(); };
  // The server refused this build: the update service demands an update.
  hooks.session.requireUpdate = [] { core::AppUpdateService::shared().requireUpdate(); };
  hooks.startDiagnostics = [diagnostics](core::Dependencies& from) { diagnostics->start(from); };
  hooks.sendPendingReports = [diagnostics] { diagnostics->sendPendingReports(); };
  // Joins here: the sign-in window (showSignInWindow).
  delegate->app_context_ = std::make_unique<core::AppContext>(core::CurrentAppEnvironment(),
                                                              dependencies, std::move(hooks));
  dependencies.appContext = delegate->app_context_.get();
  return delegate;
}

AppDelegate::AppDelegate(std::function<void()> quit) : quit_(std::move(quit)) {}

AppDelegate::~AppDelegate() {
  *alive_ = false;
  subscriptions_.clear();
  status_item_.reset();
  if (services_) dependencies().appContext = nullptr;
  app_context_.reset();
  if (services_) dependencies().diagnostics = nullptr;
  diagnostics_.reset();
  if (services_) dependencies().analytics = nullptr;
  analytics_.reset();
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
  // Joins here: the status menu rebuilt for the saved signed-in user, and that user's data
  // loaded.
  observeLaunchingState();
  app_context_->restoreSavedAuth();
  // Joins here, in this order: the sign-in state subscription; the live-channel intent
  // handler; the observers of working agents, coding sessions, workflows, sessions, inbox
  // threads, workstations, notifications and the main state.
}

void AppDelegate::observeLaunchingState() {
  // The current state first, then every change, each delivered later on the main thread.
  subscriptions_.push_back(app_context_->subscribeLaunchingState(
      [this, alive = alive_](const core::AppContext::LaunchingState& state) {
        main_.Post([this, alive, state] {
          if (*alive) applyLaunchingState(state);
        });
      }));
}

void AppDelegate::applyLaunchingState(core::AppContext::LaunchingState state) {
  switch (state) {
    case core::AppContext::LaunchingState::launching:
    case core::AppContext::LaunchingState::splash:
      break;
    case core::AppContext::LaunchingState::signUp:
      // Joins here: the dashboard panel hidden, both launch flags cleared, the sign-in window
      // shown.
      break;
    case core::AppContext::LaunchingState::main:
      // Joins here: the sign-in window closed, the launch dashboard scheduled.
      break;
  }
}

void AppDelegate::applicationDidResignActive() {
  // Queued events go out when the user leaves the app.
  if (analytics_) analytics_->flush();
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  // Joins here: the frames of the visible windows are saved. Running agents, the live channel
  // and analytics are left alone.
}

}  // namespace shell
