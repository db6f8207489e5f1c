#include "app/core/app_update_service.h"

#include <algorithm>
#include <utility>

namespace core {

namespace {

std::string TextOrQuestionMark(const BundleInfo& bundle, std::string_view key) {
  const auto found = bundle.values.find(key);
  if (found == bundle.values.end() || !found->second.is_string()) return "?";
  return found->second.get<std::string>();
}

}  // namespace

std::string CurrentVersionText(const BundleInfo& bundle) {
  return TextOrQuestionMark(bundle, "CFBundleShortVersionString") + " (" +
         TextOrQuestionMark(bundle, "CFBundleVersion") + ")";
}

AppUpdateService::AppUpdateService(Options options)
    : currentVersion(std::move(options.currentVersion)), host_(*options.host) {
  if (options.environment != AppEnvironment::production || !options.makeUpdater) return;
  updater_ = options.makeUpdater(*this);
  if (!updater_) return;
  if (auto started = updater_->start(); !started) {
    host_.log("[update] " + options.updaterName + " failed to start: " + started.error().message());
  }
}

AppUpdateService::~AppUpdateService() = default;

void AppUpdateService::checkForUpdates() {
  switch (phase.value().kind) {
    case Phase::Kind::idle:
      if (updater_ && updater_->canCheckForUpdates()) {
        installsWhenFound_ = isUpdateRequired.value();
        updater_->checkForUpdates();
      }
      return;
    case Phase::Kind::available:
      installFoundUpdate();
      return;
    default:
      return;
  }
}

void AppUpdateService::installFoundUpdate() {
  if (phase.value().kind != Phase::Kind::available || !updateFoundReply_) return;
  auto reply = std::exchange(updateFoundReply_, nullptr);
  phase.Set(Phase::downloading());
  reply(UserUpdateChoice::install);
}

void AppUpdateService::requireUpdate() {
  if (isUpdateRequired.value()) return;
  isUpdateRequired.Set(true);
  host_.activateIgnoringOtherApps();
  const int pressed = host_.runModal(
      {.messageText = "Update required",
       .informativeText = "Please update to the latest version of direri to continue.",
       .buttons = {"Update", "Quit"}});
  if (pressed == 0) {
    checkForUpdates();
  } else {
    host_.terminate();
  }
}

void AppUpdateService::resetToIdle() {
  updateFoundReply_ = nullptr;
  expectedDownloadLength_ = 0;
  receivedDownloadLength_ = 0;
  phase.Set(Phase::idle());
}

void AppUpdateService::showUpdatePermissionRequest(
    std::function<void(UpdatePermissionResponse)> reply) {
  reply({.automaticUpdateChecks = true, .sendSystemProfile = false});
}

void AppUpdateService::showUserInitiatedUpdateCheck(std::function<void()>) {
  phase.Set(Phase::checking());
}

void AppUpdateService::showUpdateFound(const AppcastItem& item, const UserUpdateState&,
                                       UpdateReply reply) {
  if (item.isInformationOnlyUpdate()) {
    reply(UserUpdateChoice::dismiss);
    resetToIdle();
    return;
  }
  updateFoundReply_ = std::move(reply);
  phase.Set(Phase::available());
  if (installsWhenFound_) {
    installsWhenFound_ = false;
    installFoundUpdate();
  }
}

void AppUpdateService::showUpdateReleaseNotes(const std::string&) {}

void AppUpdateService::showUpdateReleaseNotesFailedToDownload(const base::Error&) {}

void AppUpdateService::showUpdateNotFound(const base::Error&,
                                          std::function<void()> acknowledgement) {
  UpdateAlert alert;
  if (isUpdateRequired.value()) {
    alert.messageText = "No update available yet";
    alert.informativeText =
        "The required update for direri isn't published yet. Try again later from the direri "
        "menu.";
  } else {
    alert.messageText = "You're up to date";
    alert.informativeText = "direri " + currentVersion + " is the latest version.";
  }
  installsWhenFound_ = false;
  host_.runModal(alert);
  acknowledgement();
  resetToIdle();
}

void AppUpdateService::showUpdaterError(const base::Error& error,
                                        std::function<void()> acknowledgement) {
  if (phase.value().kind == Phase::Kind::idle) {
    host_.log("[update] Background update check failed: " + error.message());
  } else {
    host_.runModal({.messageText = "Couldn't update direri", .informativeText = error.message()});
  }
  acknowledgement();
  resetToIdle();
}

void AppUpdateService::showDownloadInitiated(std::function<void()>) {
  phase.Set(Phase::downloading());
}

void AppUpdateService::showDownloadDidReceiveExpectedContentLength(std::uint64_t length) {
  expectedDownloadLength_ = length;
  receivedDownloadLength_ = 0;
}

void AppUpdateService::showDownloadDidReceiveData(std::uint64_t length) {
  receivedDownloadLength_ += length;
  if (expectedDownloadLength_ != 0) {
    const double fraction =
        static_cast<double>(receivedDownloadLength_) / static_cast<double>(expectedDownloadLength_);
    phase.Set(Phase::downloading(std::min(fraction, 1.0)));
  }
}

void AppUpdateService::showDownloadDidStartExtractingUpdate() { phase.Set(Phase::extracting(0)); }

void AppUpdateService::showExtractionReceivedProgress(double progress) {
  phase.Set(Phase::extracting(progress));
}

void AppUpdateService::showReadyToInstallAndRelaunch(UpdateReply reply) {
  phase.Set(Phase::restarting());
  reply(UserUpdateChoice::install);
}

void AppUpdateService::showInstallingUpdate(bool, std::function<void()>) {
  phase.Set(Phase::restarting());
}

void AppUpdateService::showUpdateInstalledAndRelaunched(bool,
                                                        std::function<void()> acknowledgement) {
  acknowledgement();
  resetToIdle();
}

void AppUpdateService::dismissUpdateInstallation() { resetToIdle(); }

namespace {
std::function<AppUpdateService::Options()>& SharedOptions() {
  static std::function<AppUpdateService::Options()> make;
  return make;
}
}  // namespace

void AppUpdateService::setSharedOptions(std::function<Options()> make) {
  SharedOptions() = std::move(make);
}

AppUpdateService& AppUpdateService::shared() {
  static AppUpdateService* const service = new AppUpdateService(SharedOptions()());
  return *service;
}

}  // namespace core
