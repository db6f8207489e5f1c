#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "platform/updates/feed.h"

namespace core {

// The answers the updater takes for a found update and for an update ready to install.
enum class UserUpdateChoice { install = 1, dismiss = 2 };
using UpdateReply = std::function<void(UserUpdateChoice)>;

// What the updater asks of the user before its first automatic check.
struct UpdatePermissionResponse {
  bool automaticUpdateChecks = false;
  bool sendSystemProfile = false;
};

// An update the feed offers this program.
struct AppcastItem {
  platform::updates::FeedItem item;
  bool isInformationOnlyUpdate() const { return item.information_only; }
};

// How the check that found an update began.
struct UserUpdateState {
  bool userInitiated = false;
};

// The updater's questions and progress reports, told to the app, which answers and shows them
// (AppUpdateService). Every call is made on the main thread. A callback may be called at most
// once; one that is dropped unanswered leaves the update where it stands until the next check.
class UpdaterUserDriver {
 public:
  virtual ~UpdaterUserDriver() = default;

  virtual void showUpdatePermissionRequest(std::function<void(UpdatePermissionResponse)> reply) = 0;
  virtual void showUserInitiatedUpdateCheck(std::function<void()> cancellation) = 0;
  virtual void showUpdateFound(const AppcastItem& item, const UserUpdateState& state,
                               UpdateReply reply) = 0;
  virtual void showUpdateReleaseNotes(const std::string& notes) = 0;
  virtual void showUpdateReleaseNotesFailedToDownload(const base::Error& error) = 0;
  virtual void showUpdateNotFound(const base::Error& error,
                                  std::function<void()> acknowledgement) = 0;
  virtual void showUpdaterError(const base::Error& error,
                                std::function<void()> acknowledgement) = 0;
  virtual void showDownloadInitiated(std::function<void()> cancellation) = 0;
  virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength) = 0;
  virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
  virtual void showDownloadDidStartExtractingUpdate() = 0;
  virtual void showExtractionReceivedProgress(double progress) = 0;
  virtual void showReadyToInstallAndRelaunch(UpdateReply reply) = 0;
  virtual void showInstallingUpdate(bool applicationTerminated,
                                    std::function<void()> retryTerminatingApplication) = 0;
  virtual void showUpdateInstalledAndRelaunched(bool relaunched,
                                                std::function<void()> acknowledgement) = 0;
  virtual void dismissUpdateInstallation() = 0;
};

// What the app asks of its updater.
class UpdaterControl {
 public:
  virtual ~UpdaterControl() = default;
  // Begins automatic checks; fails when this installation cannot update itself.
  virtual base::Result<void> start() = 0;
  // True when a check may start now (started, and no download or install under way).
  virtual bool canCheckForUpdates() const = 0;
  // A check the user asked for.
  virtual void checkForUpdates() = 0;
};

}  // namespace core
