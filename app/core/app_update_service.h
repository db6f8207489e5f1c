#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app_environment.h"
#include "app/core/publisher.h"
#include "app/core/updater_user_driver.h"

namespace core {

// A modal alert of the updater: a message, an informative text and its buttons (the first is
// the default; one "OK" when none are given).
struct UpdateAlert {
  std::string messageText = {};
  std::string informativeText = {};
  std::vector<std::string> buttons = {};

  bool operator==(const UpdateAlert&) const = default;
};

// What the update service needs of the application around it (Qt in the app, a recorder in
// tests). Main thread.
class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  // Runs the alert modally; the index of the button pressed (0 for the first).
  virtual int runModal(const UpdateAlert& alert) = 0;
  // Brings the app to the front, ignoring other apps.
  virtual void activateIgnoringOtherApps() = 0;
  // Ends the application.
  virtual void terminate() = 0;
  // A line for the system log ("[update] …").
  virtual void log(std::string_view line) = 0;
};

// "1.4.2 (812)" from "CFBundleShortVersionString" and "CFBundleVersion"; "?" for a value that is
// missing or not text.
std::string CurrentVersionText(const BundleInfo& bundle);

// The app's updater as the user sees it: the update phase, whether the server demanded an
// update, and the three alerts (no update, update failed, update required). It is the updater's
// user driver and answers most of its questions itself. The updater runs only in production;
// elsewhere the service shows idle and checks do nothing. Main thread.
class AppUpdateService final : public UpdaterUserDriver {
 public:
  struct Phase {
    enum class Kind { downloading, extracting, idle, checking, available, restarting };
    Kind kind = Kind::idle;
    std::optional<double> fraction = std::nullopt;  // downloading, once the size is known
    double progress = 0;                            // extracting

    static Phase idle() { return {}; }
    static Phase checking() { return {.kind = Kind::checking}; }
    static Phase available() { return {.kind = Kind::available}; }
    static Phase restarting() { return {.kind = Kind::restarting}; }
    static Phase downloading(std::optional<double> fraction = std::nullopt) {
      return {.kind = Kind::downloading, .fraction = fraction};
    }
    static Phase extracting(double progress) {
      return {.kind = Kind::extracting, .progress = progress};
    }

    bool operator==(const Phase& other) const {
      if (kind != other.kind) return false;
      if (kind == Kind::downloading) return fraction == other.fraction;
      if (kind == Kind::extracting) return progress == other.progress;
      return true;
    }
  };

  // Builds the updater for this service, its user driver.
  using UpdaterFactory = std::function<std::unique_ptr<UpdaterControl>(UpdaterUserDriver&)>;

  struct Options {
    AppEnvironment environment = AppEnvironment::production;
    std::string currentVersion = "? (?)";
    UpdateHost* host = nullptr;  // required
    UpdaterFactory makeUpdater;  // used in production only
    // The updater's name in the start-failure line.
    std::string updaterName = "Direri updater";
  };

  explicit AppUpdateService(Options options);
  ~AppUpdateService() override;

  // The one service of the process, made on first use from the options the program set with
  // setSharedOptions (before any use); never destroyed.
  static AppUpdateService& shared();
  static void setSharedOptions(std::function<Options()> make);

  CurrentValue<Phase> phase{Phase::idle()};
  CurrentValue<bool> isUpdateRequired{false};
  const std::string currentVersion;

  void checkForUpdates();
  void installFoundUpdate();
  // The server refused this version ("update required"): demand an update, once.
  void requireUpdate();
  void resetToIdle();

  UpdaterControl* updater() const { return updater_.get(); }
  bool installsWhenFound() const { return installsWhenFound_; }
  std::uint64_t expectedDownloadLength() const { return expectedDownloadLength_; }
  std::uint64_t receivedDownloadLength() const { return receivedDownloadLength_; }

  // UpdaterUserDriver
  void showUpdatePermissionRequest(std::function<void(UpdatePermissionResponse)> reply) override;
  void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
  void showUpdateFound(const AppcastItem& item, const UserUpdateState& state,
                       UpdateReply reply) override;
  void showUpdateReleaseNotes(const std::string& notes) override;
  void showUpdateReleaseNotesFailedToDownload(const base::Error& error) override;
  void showUpdateNotFound(const base::Error& error, std::function<void()> acknowledgement) override;
  void showUpdaterError(const base::Error& error, std::function<void()> acknowledgement) override;
  void showDownloadInitiated(std::function<void()> cancellation) override;
  void showDownloadDidReceiveExpectedContentLength(std::uint64_t expectedContentLength) override;
  void showDownloadDidReceiveData(std::uint64_t length) override;
  void showDownloadDidStartExtractingUpdate() override;
  void showExtractionReceivedProgress(double progress) override;
  void showReadyToInstallAndRelaunch(UpdateReply reply) override;
  void showInstallingUpdate(bool applicationTerminated,
                            std::function<void()> retryTerminatingApplication) override;
  void showUpdateInstalledAndRelaunched(bool relaunched,
                                        std::function<void()> acknowledgement) override;
  void dismissUpdateInstallation() override;

 private:
  UpdateHost& host_;
  std::unique_ptr<UpdaterControl> updater_;
  UpdateReply updateFoundReply_;
  bool installsWhenFound_ = false;
  std::uint64_t expectedDownloadLength_ = 0;
  std::uint64_t receivedDownloadLength_ = 0;
};

}  // namespace core
