#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/app_environment.h"
#include "app/core/background.h"
#include "app/core/jwt_info.h"
#include "app/core/publisher.h"
#include "app/core/user.h"
#include "base/error.h"

namespace core {

class AppContext;
class AssistantSessionService;
class Dependencies;
class DeviceRegistrationService;
class GrpcAPIv1Client;
class NATSWebSocketClient;
class UserService;

// The signed-in user's container of services: the API client, the live-channel client and the
// per-user services. Owned by the app context and kept for the rest of the run once created.
// Main thread.
class SessionContext {
 public:
  enum class TokenRefreshOutcome { refreshed, refreshTokenExpired, failed };

  // How long a token refresh or the server-side sign-out may take before it counts as failed,
  // on the clock of the dependencies' context.
  static constexpr std::chrono::seconds kAuthCallTimeout{30};

  // Steps of signing out and starting that belong to services built elsewhere; absent hooks do
  // nothing (an absent asynchronous hook counts as done at once).
  struct Hooks {
    std::function<void()> resetTheme;
    std::function<void()> stopVoicePlayback;
    std::function<void()> signOutExternalAccounts;
    std::function<void()> resetContentEncryption;
    // Starts the per-user services built elsewhere that follow the live channel (device
    // registration starts without it).
    std::function<void()> startLiveChannelServices;
    // Records the "logged out" analytics event and calls `done` once the queue is flushed.
    std::function<void(std::function<void()> done)> recordLogoutAndFlushAnalytics;
    std::function<void()> resetAnalyticsForLogout;
    // Shows the prompt that asks for a newer app (the server refused this build).
    std::function<void()> requireUpdate;
    // The live-channel client; absent: a client that never connects (PendingLiveChannel).
    std::function<std::unique_ptr<NATSWebSocketClient>(Dependencies&)> makeLiveChannel;
  };

  SessionContext(AppEnvironment environment, AppContext& parent, Dependencies& dependencies,
                 std::optional<std::string> api_address = std::nullopt, Hooks hooks = {});
  ~SessionContext();

  SessionContext(const SessionContext&) = delete;
  SessionContext& operator=(const SessionContext&) = delete;

  const APIEnvironment& apiEnvironment() const { return api_environment_; }
  AppContext& parent() const { return parent_; }
  Dependencies& dependencies() const { return dependencies_; }
  GrpcAPIv1Client* grpcClient() const { return grpc_client_.get(); }
  UserService* userService() const { return user_service_.get(); }
  NATSWebSocketClient* websocketClient() const { return websocket_client_.get(); }
  DeviceRegistrationService* deviceRegistrationService() const { return devices_.get(); }
  AssistantSessionService* assistantSessionService() const { return assistant_.get(); }

  // Set by GrpcAPIv1Client::mapError when it starts a token refresh; cleared by refreshToken.
  bool isHandlingAuth = false;
  // A user after a completed sign-in, none after a sign-out.
  Publisher<std::optional<User>> authStateDidChangePublisher;
  // After each successful token refresh.
  Publisher<bool> authTokenDidUpdatePublisher;

  // Starts the per-user services that follow the live channel (device registration).
  void startServices();
  // Starts the per-user services, makes sure of the workstation id, fetches the live-channel
  // credentials and connects the live channel; then `done`.
  void prepareLoginSession(const User& user, std::function<void()> done);
  // Renews the saved sign-in (CreateToken with the saved refresh token).
  void createToken(std::function<void(TokenRefreshOutcome)> done);
  // The refresh mapError starts: renews the tokens while the app is signed in, signs out when
  // the refresh token is refused, and clears isHandlingAuth on every way out.
  void refreshToken(std::function<void()> done = {});
  // Runs refreshToken on the main thread later (mapError does not wait for it).
  void scheduleTokenRefresh();
  // The live-channel credentials: the saved ones while they fit, else new ones (GenerateJWT).
  void generateJWT(std::function<void(std::optional<JWTInfo>)> done);
  void configureLiveChannel(std::string_view channel_user_id);
  // Signs the user out, in order: theme, analytics, voice, outside accounts, device and
  // server-side sign-out, content encryption, saved items, call options, live channel, user;
  // ends in AppContext::resetSignedInState.
  void logout(std::function<void()> done = {});

  // The prompt for a newer app, when the hook is there.
  void requireUpdate();

 private:
  void logoutAfterDevice(std::function<void()> done);
  void logoutFinish(std::function<void()> done);

  AppEnvironment environment_;
  APIEnvironment api_environment_;
  AppContext& parent_;
  Dependencies& dependencies_;
  Hooks hooks_;
  std::unique_ptr<GrpcAPIv1Client> grpc_client_;
  std::unique_ptr<NATSWebSocketClient> websocket_client_;
  std::unique_ptr<UserService> user_service_;
  std::unique_ptr<DeviceRegistrationService> devices_;
  std::unique_ptr<AssistantSessionService> assistant_;
  // False once destroyed: continuations handed to hooks check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Background background_;
};

}  // namespace core
