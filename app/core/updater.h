#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/background.h"
#include "app/core/main_queue.h"
#include "app/core/updater_user_driver.h"
#include "platform/scheduler/scheduler.h"
#include "platform/updates/feed.h"
#include "platform/updates/install.h"

namespace core {

// How an updater is set up (AppUpdaterSettings derives it from the build's information keys).
struct UpdaterSettings {
  std::string feedURL = {};
  std::string publicKey = {};  // the Ed25519 public key, 32 bytes in base64
  platform::updates::Host host = {};
  platform::updates::Installation installation = {};
  // Where archives are downloaded: the private folder.
  std::filesystem::path downloads = {};
  std::chrono::nanoseconds firstCheckDelay = std::chrono::minutes(1);
  std::chrono::nanoseconds checkInterval = std::chrono::hours(24);
  // Starts the installed program anew and ends this one; its failure is reported.
  std::function<base::Result<void>(const std::filesystem::path& executable)> relaunch = {};
};

// The app's own updater. It reads the signed feed, downloads the chosen archive into the
// private folder, checks its SHA-256 and Ed25519 signature before anything unpacks it, unpacks
// it beside the app's folder and, once the user's driver answers "install", swaps the folders
// and relaunches. It tells the user driver each step, on the main thread; the network and disk
// work runs on workers (core::Background). One update at a time.
//
// Refuses to start ("installed by the system's package manager") for a package install, and
// without a valid key or feed address.
class Updater final : public UpdaterControl {
 public:
  Updater(UpdaterSettings settings, UpdaterUserDriver& driver, MainQueue& main,
          platform::scheduler::Scheduler& scheduler);
  ~Updater() override;

  base::Result<void> start() override;
  bool canCheckForUpdates() const override;
  void checkForUpdates() override;

  // A check as the timer runs it: nothing is shown unless an update is found (or fails later).
  void checkForUpdatesInBackground();

 private:
  enum class Stage { idle, checking, awaitingChoice, downloading, awaitingInstall, installing };

  void Check(bool user_initiated);
  void Found(std::uint64_t session, const platform::updates::FeedItem& item, bool user_initiated);
  void Download(std::uint64_t session, const platform::updates::FeedItem& item);
  void ReadyToInstall(std::uint64_t session, const std::filesystem::path& staged);
  void Install(std::uint64_t session, const std::filesystem::path& staged);
  void Fail(std::uint64_t session, const base::Error& error);
  void Finish(std::uint64_t session);
  void ScheduleCheck(std::chrono::nanoseconds delay);
  // Runs `work` on the main thread when this updater is alive and `session` current.
  std::function<void(std::function<void()>)> Poster(std::uint64_t session);

  UpdaterSettings settings_;
  UpdaterUserDriver& driver_;
  MainQueue& main_;
  platform::scheduler::Scheduler& scheduler_;
  Background background_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::array<std::uint8_t, 32> key_{};
  bool started_ = false;
  bool automatic_ = false;
  Stage stage_ = Stage::idle;
  std::uint64_t session_ = 0;
  std::optional<platform::scheduler::Scheduler::TimerId> timer_;
};

}  // namespace core
