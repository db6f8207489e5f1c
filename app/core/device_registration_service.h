#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/background.h"
#include "app/core/publisher.h"
#include "devices/v1/devices_api.pb.h"
#include "platform/scheduler/scheduler.h"

namespace core {

class Dependencies;
class GrpcAPIv1Client;
class NATSWebSocketClient;
class SessionNotificationPreferences;
class ThemePreferences;
class UserService;
class WorkstationService;

// Keeps the server's record of this machine current: registers it with the devices service
// when the live channel comes up, when the theme's accent changes (after a quiet second) and
// when the machine is renamed, and unregisters it on sign-out. The device is this machine's
// live-channel user. Runs never overlap: each waits for the one before. Main thread; one per
// signed-in session.
class DeviceRegistrationService {
 public:
  // What the service uses of the signed-in session; any part may be absent.
  struct Session {
    GrpcAPIv1Client* grpcClient = nullptr;
    NATSWebSocketClient* websocketClient = nullptr;
    UserService* userService = nullptr;
    WorkstationService* workstationService = nullptr;
  };
  // What this machine reports about itself.
  struct Machine {
    std::string appVersion;  // empty when the build has none
    int osMajor = 0;
    int osMinor = 0;
    int osPatch = 0;

    // The running build's short version and the system's VERSION_ID (/etc/os-release).
    static Machine Current();
  };
  struct Options {
    // The session, or nothing without one. Absent: dependencies → app context → session
    // context.
    std::function<std::optional<Session>()> session;
    // Absent: the process-wide instances.
    ThemePreferences* theme = nullptr;
    SessionNotificationPreferences* notificationPreferences = nullptr;
    std::optional<Machine> machine;
  };

  static constexpr std::chrono::seconds kThemeDebounce{1};
  // Time allowed for each server call when the client's defaults set none.
  static constexpr std::chrono::seconds kCallTimeout{30};

  explicit DeviceRegistrationService(Dependencies& dependencies);
  DeviceRegistrationService(Dependencies& dependencies, Options options);
  ~DeviceRegistrationService();

  DeviceRegistrationService(const DeviceRegistrationService&) = delete;
  DeviceRegistrationService& operator=(const DeviceRegistrationService&) = delete;

  // Subscribes to the triggers: the live channel's connection (each change to connected) and
  // the theme's change notices. Does nothing once started, or while there is no live-channel
  // client (a later call may start).
  void start();
  bool started() const { return !subscriptions_.empty(); }
  // One registration after those still queued, then a reload of the account's workstations;
  // `done` runs on the main thread after both.
  void registerNow(std::function<void()> done = {});
  // The same, for callers that do not wait (after the machine's name changed).
  void requestRegistration() { registerNow(); }
  // After the runs still queued: removes this device from the server, forgets the last
  // registration and resets the notification preferences.
  void unregister(std::function<void()> done);

  // The registration request for the current session and machine, when the session has a
  // live-channel client.
  std::optional<devices::v1::RegisterDeviceRequest> makeRequest(const Session& session) const;

 private:
  struct LastRegistration {
    std::string host;
    devices::v1::RegisterDeviceRequest request;
  };
  // One job of the chain: it calls its argument when it is over.
  using Job = std::function<void(std::function<void()> over)>;

  std::optional<Session> session() const;
  void enqueue(Job job);
  void runNext();
  void performRegistration(std::function<void()> over);
  void sendRegistration(GrpcAPIv1Client* grpc, std::string host,
                        devices::v1::RegisterDeviceRequest request, std::string account_subject,
                        std::function<void()> over);
  void unregisterDevice(GrpcAPIv1Client* grpc, std::string installation_id,
                        std::function<void()> then);
  void performUnregister(std::function<void()> over);
  void themeChanged();

  Dependencies& dependencies_;
  Options options_;
  Machine machine_;
  std::shared_ptr<bool> alive_;
  Background background_;

  std::deque<Job> queue_;
  bool running_ = false;
  std::optional<LastRegistration> lastRegistration_;
  std::vector<Subscription> subscriptions_;
  platform::scheduler::Scheduler::TimerId debounce_ = 0;
};

}  // namespace core
