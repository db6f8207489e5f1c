#pragma once

#include <filesystem>
#include <memory>

#include "app/core/dependencies.h"
#include "app/core/keychain_item.h"
#include "app/core/main_queue.h"
#include "base/error.h"
#include "platform/defaults/defaults_store.h"
#include "platform/notifications/notification_bus.h"
#include "platform/scheduler/scheduler.h"
#include "platform/secrets/secret_store.h"

namespace shell {

// Where the app keeps its files: the data folder ($XDG_DATA_HOME/Direri, else
// ~/.local/share/Direri) and the preferences file ($XDG_CONFIG_HOME/Direri/defaults.json, else
// ~/.config/Direri/defaults.json).
struct AppFolders {
  std::filesystem::path applicationSupport;
  std::filesystem::path defaultsFile;

  // From the environment's XDG variables and HOME; fails without either.
  static base::Result<AppFolders> FromEnvironment();
};

// The platform layers the app's services share, and the core::Dependencies over them: the
// scheduler on the Qt event loop, the notification bus, the preferences, the desktop's secret
// store with the app's keychain item, and the data folder. Main thread; created once by the
// app delegate, which owns it for the whole run.
class AppServices {
 public:
  // Creates the folders (mode 0700) and opens the stores. A preferences file that cannot be
  // read leaves the preferences in memory for this run, and one the store set aside as damaged
  // is named, each in one line; neither is overwritten.
  static base::Result<std::unique_ptr<AppServices>> Create(core::MainQueue& main,
                                                           const AppFolders& folders);
  ~AppServices();

  core::Dependencies& dependencies() { return *dependencies_; }

 private:
  AppServices() = default;

  std::unique_ptr<platform::scheduler::Scheduler> scheduler_;
  platform::notifications::NotificationBus notifications_;
  std::unique_ptr<platform::defaults::DefaultsStore> defaults_;
  std::unique_ptr<platform::secrets::SecretStore> secrets_;
  std::unique_ptr<core::KeychainItem> keychain_;
  std::unique_ptr<core::Dependencies> dependencies_;
};

}  // namespace shell
