#include <syslog.h>

#include <memory>
#include <string>

#include "app/core/app_updater.h"

namespace core {

AppUpdateService::Options AppUpdateServiceOptions(const BundleInfo& bundle, UpdateHost& host,
                                                  MainQueue& main,
                                                  platform::scheduler::Scheduler& scheduler) {
  AppUpdateService::Options options;
  options.environment = CurrentAppEnvironment(bundle);
  options.currentVersion = CurrentVersionText(bundle);
  options.host = &host;
  options.makeUpdater = [&bundle, &host, &main, &scheduler](UpdaterUserDriver& driver) {
    return std::make_unique<Updater>(AppUpdaterSettings(bundle, host), driver, main, scheduler);
  };
  return options;
}

void LogToSystem(std::string_view line) {
  ::syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace core
