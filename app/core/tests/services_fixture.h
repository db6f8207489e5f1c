#pragma once

#include <filesystem>

#include "app/core/dependencies.h"
#include "app/core/keychain_item.h"
#include "app/core/main_queue.h"
#include "platform/defaults/defaults_store.h"
#include "platform/notifications/notification_bus.h"
#include "platform/scheduler/virtual_scheduler.h"
#include "platform/secrets/fake_secret_store.h"

namespace core::testing {

// The shared objects a service reaches through Dependencies, with a main queue the test runs
// and a scheduler it advances.
struct ServicesFixture {
  ManualMainQueue main;
  platform::scheduler::VirtualScheduler scheduler;
  platform::notifications::NotificationBus notifications;
  platform::defaults::DefaultsStore defaults;
  platform::secrets::FakeSecretStore secrets;
  KeychainItem keychain{secrets, notifications, "Direri tests"};
  Dependencies dependencies{main,     scheduler, notifications,
                            defaults, keychain,  std::filesystem::temp_directory_path()};
};

}  // namespace core::testing
