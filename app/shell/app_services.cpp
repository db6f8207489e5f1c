#include "app/shell/app_services.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "app/core/app_environment.h"
#include "app/shell/log.h"
#include "base/posix/errno_error.h"
#include "platform/scheduler/qt_scheduler.h"
#include "platform/secrets/libsecret_store.h"

namespace shell {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else HOME's `fallback`.
base::Result<std::filesystem::path> BaseFolder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return base::Fail(std::string("neither ") + variable + " nor HOME names a folder");
  }
  return std::filesystem::path(home) / fallback;
}

// Creates `folder` and its missing parents; the app's own folder gets mode 0700.
base::Result<void> MakePrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (error) {
    return base::Fail("create " + folder.parent_path().string() + ": " + error.message());
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(base::posix::ErrnoError("create", folder, errno));
  }
  struct stat info = {};
  if (stat(folder.c_str(), &info) != 0) {
    return std::unexpected(base::posix::ErrnoError("stat", folder, errno));
  }
  if (!S_ISDIR(info.st_mode)) return base::Fail(folder.string() + " is not a folder");
  return {};
}

}  // namespace

base::Result<AppFolders> AppFolders::FromEnvironment() {
  auto data = BaseFolder("XDG_DATA_HOME", ".local/share");
  if (!data) return std::unexpected(data.error());
  auto config = BaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config) return std::unexpected(config.error());
  return AppFolders{.applicationSupport = *data / "Direri",
                    .defaultsFile = *config / "Direri" / "defaults.json"};
}

base::Result<std::unique_ptr<AppServices>> AppServices::Create(core::MainQueue& main,
                                                               const AppFolders& folders) {
  if (auto made = MakePrivateFolder(folders.applicationSupport); !made) {
    return base::Wrap(made, "prepare the app's data folder");
  }
  if (auto made = MakePrivateFolder(folders.defaultsFile.parent_path()); !made) {
    return base::Wrap(made, "prepare the preferences folder");
  }

  std::unique_ptr<AppServices> services(new AppServices());
  auto scheduler = platform::scheduler::QtScheduler::Create();
  if (!scheduler) return base::Wrap(scheduler, "start the timers");
  services->scheduler_ = std::move(*scheduler);
  if (auto opened = platform::defaults::DefaultsStore::Open(folders.defaultsFile)) {
    services->defaults_ = std::move(*opened);
    if (const auto& aside = services->defaults_->set_aside()) {
      LogLine("The preferences file was damaged: it is kept as " + aside->string() +
              " and the preferences start afresh");
    }
  } else {
    LogLine("Could not read the preferences (" + opened.error().message() +
            "): they are kept in memory for this run");
    services->defaults_ = std::make_unique<platform::defaults::DefaultsStore>();
  }
  services->secrets_ = std::make_unique<platform::secrets::LibsecretStore>();
  services->keychain_ = std::make_unique<core::KeychainItem>(
      *services->secrets_, services->notifications_, core::BundleInfo::Main().Identifier(),
      [](std::string_view line) { LogLine(line); });
  services->dependencies_.reset(new core::Dependencies{
      .main = main,
      .scheduler = *services->scheduler_,
      .notifications = services->notifications_,
      .defaults = *services->defaults_,
      .keychain = *services->keychain_,
      .applicationSupport = folders.applicationSupport,
  });
  return services;
}

AppServices::~AppServices() = default;

}  // namespace shell
