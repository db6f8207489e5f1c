#pragma once

#include <string>
#include <string_view>

#include "app/core/app_environment.h"
#include "app/core/app_update_service.h"
#include "app/core/main_queue.h"
#include "app/core/updater.h"
#include "platform/scheduler/scheduler.h"

namespace core {

// The build's information keys of the updater: the feed address and the Ed25519 public key
// (32 bytes in base64) its archives are signed with.
inline constexpr std::string_view kUpdateFeedURLKey = "DireriUpdateFeedURL";
inline constexpr std::string_view kUpdatePublicKeyKey = "DireriUpdatePublicKey";
// The feed address when the build does not set one.
inline constexpr std::string_view kDefaultUpdateFeedURL =
    "https://updates.direri.com/desktop/linux/feed.json";
// No default key: without one configured the updater does not start, rather than trust
// anything.
inline constexpr std::string_view kDefaultUpdatePublicKey = "";

// The updater's settings for this program: the keys above, the running build
// ("CFBundleVersion", a whole number; 0 otherwise), this machine, the installation of the
// running executable and the private folder's "updates" folder for downloads. Relaunching
// starts the installed executable anew (its own process group, this program's environment)
// and then asks `host` to end this one.
UpdaterSettings AppUpdaterSettings(const BundleInfo& bundle, UpdateHost& host);

// The options of the shared service: the build's environment and version, and an updater with
// the settings above. The program passes them to AppUpdateService::setSharedOptions.
AppUpdateService::Options AppUpdateServiceOptions(const BundleInfo& bundle, UpdateHost& host,
                                                  MainQueue& main,
                                                  platform::scheduler::Scheduler& scheduler);

// Writes a line of the updater to the system log (syslog, read by the journal); what the app's
// UpdateHost::log does.
void LogToSystem(std::string_view line);

}  // namespace core
