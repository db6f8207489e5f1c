#pragma once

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

  // Steps of signing out and starting that belong to services built elsewhere; absent hooks do
  // nothing.
  struct Hooks {
    std::function<void()> resetTheme;
    std::function<void()> stopVoicePlayback;
    std::function<void()> signOutExternalAccounts;
    std::function<void()> resetContentEncryption;
    std::function<void()> startLiveChannelServices;
  };

  SessionContext(AppEnvironment environment, AppContext& parent, Dependencies& dependencies,
                 std::optional<std::string> api_address = std::nullopt, Hooks hooks = {});
  ~SessionContext();

  const APIEnvironment& apiEnvironment() const { return api_environment_; }
  AppContext& parent() const { return parent_; }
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

  void startServices();
  void prepareLoginSession(const User& user, std::function<void()> done);
  void createToken(std::function<void(TokenRefreshOutcome)> done);
  void refreshToken(std::function<void()> done = {});
  void generateJWT(std::function<void(std::optional<JWTInfo>)> done);
  void configureLiveChannel(std::string_view channel_user_id);
  void logout(std::function<void()> done = {});

 private:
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
  Background background_;
};

}  // namespace core
