#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/dependencies.h"
#include "app/core/keychain_item.h"
#include "app/core/main_queue.h"
#include "base/clock.h"
#include "base/context.h"
#include "platform/defaults/defaults_store.h"
#include "platform/notifications/notification_bus.h"
#include "platform/scheduler/virtual_scheduler.h"
#include "platform/secrets/fake_secret_store.h"
#include "testkit/fake_api_server.h"
#include "users/v1/users_api.pb.h"

namespace core::testing {

inline constexpr std::string_view kGetMe = "/users.v1.UsersAPI/GetMe";
inline constexpr std::string_view kGenerateJWT = "/users.v1.UsersAPI/GenerateJWT";
inline constexpr std::string_view kCreateToken = "/auth.v1.AuthAPI/CreateToken";
inline constexpr std::string_view kLogout = "/auth.v1.AuthAPI/Logout";

// The app's services over the fake API server: a main queue the test runs, secrets in memory,
// and the printed lines collected.
struct SessionFixture {
  SessionFixture() {
    dependencies.print = [this](std::string_view line) { lines.emplace_back(line); };
    server.AllowWithoutToken(kCreateToken);
  }

  // Runs the calls' deadlines a thousand times faster (30 s in 30 ms), for the contexts made
  // from here on.
  void FastDeadlines() {
    dependencies.context = base::Context(std::make_shared<base::ScaledClock>(1000));
  }

  std::unique_ptr<AppContext> MakeApp(AppContext::Hooks hooks = {}) {
    return std::make_unique<AppContext>(AppEnvironment::local, dependencies, std::move(hooks),
                                        server.address());
  }

  static SessionAuthInfo Auth(std::string access, platform::json::TimePoint expiry) {
    return {std::move(access), "refresh-1", expiry};
  }
  static users::v1::GetMeResponse Me(std::string id, std::string username) {
    users::v1::GetMeResponse reply;
    reply.mutable_user()->set_id(std::move(id));
    reply.mutable_user()->set_username(std::move(username));
    return reply;
  }

  bool Printed(std::string_view line) const {
    for (const auto& printed : lines) {
      if (printed == line) return true;
    }
    return false;
  }
  std::size_t CountPrinted(std::string_view prefix) const {
    std::size_t count = 0;
    for (const auto& printed : lines) count += printed.starts_with(prefix) ? 1 : 0;
    return count;
  }

  testkit::FakeApiServer server;
  ManualMainQueue main;
  platform::scheduler::VirtualScheduler scheduler;
  platform::notifications::NotificationBus notifications;
  platform::defaults::DefaultsStore defaults;
  platform::secrets::FakeSecretStore secrets;
  KeychainItem keychain{secrets, notifications, "direri.test"};
  Dependencies dependencies{main, scheduler, notifications, defaults, keychain, "/nonexistent"};
  std::vector<std::string> lines;
};

}  // namespace core::testing
