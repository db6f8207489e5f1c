#include "app/core/updater.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/updates/download.h"
#include "platform/updates/extract.h"
#include "platform/updates/verify.h"

namespace core {

namespace updates = platform::updates;

namespace {

// The last step of a check, download or install, as the worker hands it back.
struct Prepared {
  std::filesystem::path staged;
};

void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

}  // namespace

Updater::Updater(UpdaterSettings settings, UpdaterUserDriver& driver, MainQueue& main,
                 platform::scheduler::Scheduler& scheduler)
    : settings_(std::move(settings)),
      driver_(driver),
      main_(main),
      scheduler_(scheduler),
      background_(main) {}

Updater::~Updater() {
  *alive_ = false;
  if (timer_) scheduler_.Cancel(*timer_);
}

base::Result<void> Updater::start() {
  if (settings_.installation.package_managed) {
    return base::Fail("installed by the system's package manager, which updates it");
  }
  auto key = updates::ParsePublicKey(settings_.publicKey);
  if (!key) return base::Fail("no valid update signing key is configured");
  key_ = *key;
  if (!updates::IsAllowedAddress(settings_.feedURL)) {
    return base::Fail("the update feed address is not https");
  }
  if (settings_.downloads.empty()) return base::Fail("no private folder for downloads");
  started_ = true;
  std::weak_ptr<bool> alive = alive_;
  driver_.showUpdatePermissionRequest([this, alive](UpdatePermissionResponse response) {
    auto live = alive.lock();
    if (!live || !*live) return;
    automatic_ = response.automaticUpdateChecks;
    if (automatic_ && !timer_) ScheduleCheck(settings_.firstCheckDelay);
  });
  return {};
}

bool Updater::canCheckForUpdates() const {
  return started_ && (stage_ == Stage::idle || stage_ == Stage::awaitingChoice);
}

void Updater::checkForUpdates() {
  if (canCheckForUpdates()) Check(true);
}

void Updater::checkForUpdatesInBackground() {
  if (canCheckForUpdates()) Check(false);
}

void Updater::ScheduleCheck(std::chrono::nanoseconds delay) {
  std::weak_ptr<bool> alive = alive_;
  timer_ = scheduler_.After(delay, [this, alive] {
    auto live = alive.lock();
    if (!live || !*live) return;
    timer_.reset();
    checkForUpdatesInBackground();
    if (automatic_) ScheduleCheck(settings_.checkInterval);
  });
}

std::function<void(std::function<void()>)> Updater::Poster(std::uint64_t session) {
  std::weak_ptr<bool> alive = alive_;
  MainQueue* main = &main_;
  return [this, alive, main, session](std::function<void()> work) {
    main->Post([this, alive, session, work = std::move(work)] {
      auto live = alive.lock();
      if (live && *live && session_ == session) work();
    });
  };
}

void Updater::Check(bool user_initiated) {
  const auto session = ++session_;  // a reply still held for an earlier find no longer counts
  stage_ = Stage::checking;
  if (user_initiated) driver_.showUserInitiatedUpdateCheck([] {});
  background_.Run(
      [url = settings_.feedURL, host = settings_.host](
          const base::Context& ctx) -> base::Result<std::optional<updates::FeedItem>> {
        auto items = updates::FetchFeed(ctx, url);
        if (!items) return std::unexpected(items.error());
        return updates::SelectUpdate(*items, host);
      },
      [this, session, user_initiated](base::Result<std::optional<updates::FeedItem>> result) {
        if (session != session_) return;
        if (!result) return Fail(session, result.error());
        if (!*result) {
          if (!user_initiated) return Finish(session);
          driver_.showUpdateNotFound(base::Error("You're up to date"),
                                     [this, session] { Finish(session); });
          return;
        }
        Found(session, **result, user_initiated);
      });
}

void Updater::Found(std::uint64_t session, const updates::FeedItem& item, bool user_initiated) {
  stage_ = Stage::awaitingChoice;
  std::weak_ptr<bool> alive = alive_;
  auto answered = std::make_shared<bool>(false);
  driver_.showUpdateFound(
      AppcastItem{item}, UserUpdateState{.userInitiated = user_initiated},
      [this, alive, session, item, answered](UserUpdateChoice choice) {
        auto live = alive.lock();
        if (!live || !*live || session != session_ || std::exchange(*answered, true)) return;
        if (choice == UserUpdateChoice::install && !item.information_only) {
          Download(session, item);
        } else {
          Finish(session);
        }
      });
  if (session == session_ && item.release_notes)
    driver_.showUpdateReleaseNotes(*item.release_notes);
}

void Updater::Download(std::uint64_t session, const updates::FeedItem& item) {
  stage_ = Stage::downloading;
  driver_.showDownloadInitiated([] {});
  auto post = Poster(session);
  background_.Run(
      [this, item, post, folder = settings_.downloads, key = key_,
       root = settings_.installation.root](const base::Context& ctx) -> base::Result<Prepared> {
        auto archive = updates::DownloadArchive(
            ctx, item, folder,
            [&](std::uint64_t length) {
              post([this, length] { driver_.showDownloadDidReceiveExpectedContentLength(length); });
            },
            [&](std::uint64_t length) {
              post([this, length] { driver_.showDownloadDidReceiveData(length); });
            });
        if (!archive) return std::unexpected(archive.error());
        struct RemoveArchive {
          std::filesystem::path path;
          ~RemoveArchive() { ::unlink(path.c_str()); }
        } remove_archive{archive->path};
        // Nothing reads the archive before it is known to be ours.
        if (auto verified =
                updates::VerifyArchive(archive->digest, item.sha256, item.signature, key);
            !verified) {
          return std::unexpected(verified.error());
        }
        post([this] { driver_.showDownloadDidStartExtractingUpdate(); });
        auto staged = updates::MakeStagingFolder(root);
        if (!staged) return std::unexpected(staged.error().Wrap("could not prepare the update"));
        auto extracted = updates::ExtractArchive(ctx, archive->path, *staged, [&](double progress) {
          post([this, progress] { driver_.showExtractionReceivedProgress(progress); });
        });
        if (!extracted) {
          RemoveTree(*staged);
          return std::unexpected(extracted.error());
        }
        return Prepared{.staged = *staged};
      },
      [this, session](base::Result<Prepared> result) {
        if (session != session_) {
          if (result) RemoveTree(result->staged);
          return;
        }
        if (!result) return Fail(session, result.error());
        ReadyToInstall(session, result->staged);
      });
}

void Updater::ReadyToInstall(std::uint64_t session, const std::filesystem::path& staged) {
  stage_ = Stage::awaitingInstall;
  std::weak_ptr<bool> alive = alive_;
  auto answered = std::make_shared<bool>(false);
  driver_.showReadyToInstallAndRelaunch(
      [this, alive, session, staged, answered](UserUpdateChoice choice) {
        auto live = alive.lock();
        if (!live || !*live || session != session_ || std::exchange(*answered, true)) return;
        if (choice == UserUpdateChoice::install) return Install(session, staged);
        RemoveTree(staged);
        driver_.dismissUpdateInstallation();
        Finish(session);
      });
}

void Updater::Install(std::uint64_t session, const std::filesystem::path& staged) {
  stage_ = Stage::installing;
  driver_.showInstallingUpdate(false, [] {});
  const auto& installation = settings_.installation;
  background_.Run(
      [staged, root = installation.root,
       relative = installation.executable.lexically_relative(installation.root)](
          const base::Context&) -> base::Result<void> {
        auto swapped = updates::SwapFolder(staged, root, relative);
        if (!swapped) {
          RemoveTree(staged);
          return std::unexpected(swapped.error().Wrap("could not install the update"));
        }
        return {};
      },
      [this, session](base::Result<void> result) {
        if (session != session_) return;
        if (!result) return Fail(session, result.error());
        bool relaunched = false;
        if (settings_.relaunch) {
          auto started = settings_.relaunch(settings_.installation.executable);
          if (!started) {
            return Fail(session, started.error().Wrap("the update is installed; restart direri"));
          }
          relaunched = true;
        }
        driver_.showUpdateInstalledAndRelaunched(relaunched, [this, session] { Finish(session); });
      });
}

void Updater::Fail(std::uint64_t session, const base::Error& error) {
  driver_.showUpdaterError(error, [this, session] { Finish(session); });
}

void Updater::Finish(std::uint64_t session) {
  if (session == session_) stage_ = Stage::idle;
}

}  // namespace core
