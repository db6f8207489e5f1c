#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "app/core/main_queue.h"
#include "base/context.h"
#include "platform/json/coder.h"

namespace platform::defaults {
class DefaultsStore;
}
namespace platform::notifications {
class NotificationBus;
}
namespace platform::scheduler {
class Scheduler;
}

namespace core {

class AnalyticsService;
class AppContext;
class DiagnosticsReporter;
class GrpcAPIv1Client;
class KeychainItem;
class SessionContext;

// The holder through which services and windows reach the app's shared objects: the platform
// layers, the app-wide services, and the app context with its signed-in session. Any link may
// be absent; an operation that needs a missing link does nothing instead of failing. Main
// thread. Built once by the program (or a test), which owns everything it points to.
class Dependencies {
 public:
  MainQueue& main;
  platform::scheduler::Scheduler& scheduler;
  platform::notifications::NotificationBus& notifications;
  platform::defaults::DefaultsStore& defaults;
  KeychainItem& keychain;
  // The app's data folder: $XDG_DATA_HOME/Direri (~/.local/share/Direri); "Analytics" and
  // "Diagnostics" live in it.
  std::filesystem::path applicationSupport;
  // The wall clock (tests fix it).
  std::function<platform::json::TimePoint()> now = [] { return std::chrono::system_clock::now(); };
  // What the services' background work (server calls) runs under; its clock times the calls'
  // deadlines (tests give it a scaled clock).
  base::Context context{};
  // Where the services' diagnostic lines go: standard output, one line each (tests collect
  // them). Never given a secret.
  std::function<void(std::string_view line)> print = PrintToStandardOutput;

  static void PrintToStandardOutput(std::string_view line);

  AnalyticsService* analytics = nullptr;
  DiagnosticsReporter* diagnostics = nullptr;
  // Set right after the app context is created.
  AppContext* appContext = nullptr;

  // The signed-in session, when the app context has one.
  SessionContext* sessionContext() const;
  // The session's API client, when there is a session.
  GrpcAPIv1Client* grpcClient() const;
};

}  // namespace core
