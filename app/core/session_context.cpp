#include "app/core/session_context.h"

#include <utility>

#include "app/core/app_context.h"
#include "app/core/assistant_session_service.h"
#include "app/core/dependencies.h"
#include "app/core/device_registration_service.h"
#include "app/core/grpc_api_client.h"
#include "app/core/gud_service.h"
#include "app/core/keychain_item.h"
#include "app/core/live_channel.h"
#include "app/core/recent_workflows.h"
#include "app/core/session_auth_info.h"
#include "app/core/user_service.h"
#include "app/core/workstation_id.h"
#include "auth/v1/auth_api.pb.h"
#include "base/text.h"
#include "users/v1/users_api.pb.h"

namespace core {
namespace {

// Calls a hook that may be absent.
template <typename... Args>
void Call(const std::function<void(Args...)>& hook, Args... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

// Calls an asynchronous hook, or `done` at once when it is absent.
void Await(const std::function<void(std::function<void()>)>& hook, std::function<void()> done) {
  if (hook) {
    hook(std::move(done));
  } else {
    done();
  }
}

platform::json::TimePoint TimePointOf(const google::protobuf::Timestamp& timestamp) {
  return platform::json::TimePoint(std::chrono::duration_cast<platform::json::TimePoint::duration>(
      std::chrono::seconds(timestamp.seconds()) + std::chrono::nanoseconds(timestamp.nanos())));
}

}  // namespace

SessionContext::SessionContext(AppEnvironment environment, AppContext& parent,
                               Dependencies& dependencies, std::optional<std::string> api_address,
                               Hooks hooks)
    : environment_(environment),
      api_environment_(environment),
      parent_(parent),
      dependencies_(dependencies),
      hooks_(std::move(hooks)),
      background_(dependencies.main, dependencies.context) {
  grpc_client_ = std::make_unique<GrpcAPIv1Client>(this, api_environment_, std::move(api_address));
  websocket_client_ = hooks_.makeLiveChannel ? hooks_.makeLiveChannel(dependencies_)
                                             : std::make_unique<PendingLiveChannel>();
  user_service_ = std::make_unique<UserService>(dependencies_);
  devices_ = std::make_unique<DeviceRegistrationService>(dependencies_);
  assistant_ = std::make_unique<AssistantSessionService>(dependencies_);
}

SessionContext::~SessionContext() { *alive_ = false; }

void SessionContext::startServices() {
  if (devices_) devices_->start();
  Call(hooks_.startLiveChannelServices);
}

void SessionContext::prepareLoginSession(const User& /*user*/, std::function<void()> done) {
  dependencies_.print("preparing login session");
  startServices();
  if (auto ensured = ensureWorkstationID(dependencies_.keychain, GUDService(dependencies_.defaults),
                                         dependencies_.now);
      !ensured) {
    dependencies_.print("Failed to ensure workstation ID: " + ensured.error().message());
  }
  auto alive = alive_;
  generateJWT([this, alive, done = std::move(done)](std::optional<JWTInfo> credentials) {
    if (!*alive) return;
    if (credentials && websocket_client_) websocket_client_->connect(*credentials);
    if (done) done();
  });
}

namespace {

struct Renewal {
  grpc::Status status;
  std::optional<SessionAuthInfo> auth;
};

}  // namespace

// Exchanges the saved refresh token for new tokens (CreateToken within kAuthCallTimeout); on
// success the new tokens are saved and installed before `done` runs.
static void Renew(SessionContext& session, Background& background, const SessionAuthInfo& saved,
                  std::function<void(grpc::Status)> done) {
  auto& dependencies = session.dependencies();
  auto* client = session.grpcClient();
  auto options = client->callOptions();
  background.Run(
      [client, options, refresh = saved.refreshToken](const base::Context& ctx) mutable {
        options.context = ctx.WithTimeout(SessionContext::kAuthCallTimeout);
        auth::v1::CreateTokenRequest request;
        request.set_refresh_token(refresh);
        return client->authClient.Call<auth::v1::CreateTokenResponse>("CreateToken", request,
                                                                      options);
      },
      [&session, &dependencies, saved,
       done = std::move(done)](services::CallResult<auth::v1::CreateTokenResponse> result) {
        if (!result.status.ok()) {
          done(result.status);
          return;
        }
        SessionAuthInfo renewed;
        renewed.accessToken = result.response.access_token();
        renewed.refreshToken = result.response.refresh_token().empty()
                                   ? saved.refreshToken
                                   : result.response.refresh_token();
        renewed.expirationDate =
            SessionAuthInfo::ExpiryFor(result.response.expires_in(), dependencies.now());
        if (auto stored = dependencies.keychain.saveCurrentLoggedInUserAuth(renewed); !stored) {
          dependencies.print("Failed to save auth info to keychain: " + stored.error().message());
        }
        if (auto* client = session.grpcClient()) client->refreshCallOptions(renewed.accessToken);
        done(grpc::Status::OK);
      });
}

void SessionContext::createToken(std::function<void(TokenRefreshOutcome)> done) {
  auto saved = grpc_client_ ? dependencies_.keychain.currentLoggedInUserAuth() : std::nullopt;
  if (!grpc_client_ || !saved) {
    done(TokenRefreshOutcome::refreshTokenExpired);
    return;
  }
  Renew(*this, background_, *saved, [this, done = std::move(done)](grpc::Status status) {
    if (status.ok()) {
      done(TokenRefreshOutcome::refreshed);
    } else if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED) {
      dependencies_.print("Token refresh failed: refresh token expired");
      done(TokenRefreshOutcome::refreshTokenExpired);
    } else {
      dependencies_.print("Token refresh failed: " + DescribeStatus(status));
      done(TokenRefreshOutcome::failed);
    }
  });
}

void SessionContext::refreshToken(std::function<void()> done) {
  auto finish = [this, done] {
    isHandlingAuth = false;
    if (done) done();
  };
  auto saved = dependencies_.keychain.currentLoggedInUserAuth();
  if (!grpc_client_ || parent_.launchingState() != AppContext::LaunchingState::main || !saved) {
    finish();
    return;
  }
  Renew(*this, background_, *saved, [this, finish](grpc::Status status) {
    if (status.ok()) {
      dependencies_.print("Token refreshed successfully");
      authTokenDidUpdatePublisher.Send(true);
      finish();
    } else if (status.error_code() == grpc::StatusCode::UNAUTHENTICATED) {
      dependencies_.print("Token refresh failed: refresh token expired");
      logout(finish);
    } else {
      dependencies_.print("Token refresh failed: " + DescribeStatus(status));
      finish();
    }
  });
}

void SessionContext::scheduleTokenRefresh() {
  background_.Later([this] { refreshToken(); });
}

void SessionContext::generateJWT(std::function<void(std::optional<JWTInfo>)> done) {
  const std::string channel_user_id = websocket_client_ ? websocket_client_->channelUser.id : "";
  if (auto stored = dependencies_.keychain.currentJWTInfo();
      stored && stored->ReusableFor(channel_user_id, dependencies_.now())) {
    done(std::move(stored));
    return;
  }
  auto* client = grpc_client_.get();
  if (client == nullptr) {
    done(std::nullopt);
    return;
  }
  users::v1::GenerateJWTRequest request;
  request.set_channel_user_id(channel_user_id);
  background_.Run(
      [client, request, options = client->callOptions()](const base::Context& ctx) mutable {
        options.context = ctx;
        return client->userClient.Call<users::v1::GenerateJWTResponse>("GenerateJWT", request,
                                                                       options);
      },
      [this, channel_user_id,
       done = std::move(done)](services::CallResult<users::v1::GenerateJWTResponse> result) {
        if (!result.status.ok()) {
          if (grpc_client_) grpc_client_->mapError(result.status, "userClient.generateJWT");
          done(std::nullopt);
          return;
        }
        JWTInfo info;
        info.jwt = result.response.jwt();
        info.nkey = result.response.nkey();
        info.seed = result.response.seed();
        info.expirationDate = TimePointOf(result.response.expires_at());
        info.channelUserId = channel_user_id;
        if (auto saved = dependencies_.keychain.saveCurrentJWTInfo(info); !saved) {
          dependencies_.print("❌ Failed to save JWT info to keychain: " + saved.error().message());
        }
        done(std::move(info));
      });
}

void SessionContext::configureLiveChannel(std::string_view channel_user_id) {
  const auto trimmed = base::TrimSpace(channel_user_id);
  if (trimmed.empty() || !websocket_client_ || websocket_client_->channelUser.id == trimmed) {
    return;
  }
  websocket_client_->disconnect();
  dependencies_.keychain.deleteCurrentJWTInfo();
  websocket_client_->channelUser.id = std::string(trimmed);
}

void SessionContext::requireUpdate() { Call(hooks_.requireUpdate); }

void SessionContext::logout(std::function<void()> done) {
  Call(hooks_.resetTheme);
  auto alive = alive_;
  Await(hooks_.recordLogoutAndFlushAnalytics, [this, alive, done = std::move(done)]() mutable {
    if (!*alive) return;
    Call(hooks_.stopVoicePlayback);
    Call(hooks_.signOutExternalAccounts);
    if (!grpc_client_) {
      logoutFinish(std::move(done));
      return;
    }
    auto next = [this, alive, done = std::move(done)]() mutable {
      if (!*alive) return;
      logoutAfterDevice(std::move(done));
    };
    if (devices_) {
      devices_->unregister(std::move(next));
    } else {
      next();
    }
  });
}

void SessionContext::logoutAfterDevice(std::function<void()> done) {
  auto* client = grpc_client_.get();
  background_.Run(
      [client, options = client->callOptions()](const base::Context& ctx) mutable {
        options.context = ctx.WithTimeout(kAuthCallTimeout);
        return client->authClient.Call<auth::v1::LogoutResponse>(
            "Logout", auth::v1::LogoutRequest(), options);
      },
      [this,
       done = std::move(done)](services::CallResult<auth::v1::LogoutResponse> result) mutable {
        if (!result.status.ok()) {
          dependencies_.print("Remote logout failed: " + DescribeStatus(result.status));
        }
        logoutFinish(std::move(done));
      });
}

void SessionContext::logoutFinish(std::function<void()> done) {
  Call(hooks_.resetContentEncryption);
  if (auto cleared =
          RecentWorkflows::clear(dependencies_.keychain, GUDService(dependencies_.defaults));
      !cleared) {
    dependencies_.print("Failed to clear recent workflows: " + cleared.error().message());
  }
  dependencies_.keychain.deleteCurrentLoggedInUserAuth();
  dependencies_.keychain.deleteLastLoggedInUser();
  dependencies_.keychain.deleteCurrentJWTInfo();
  Call(hooks_.resetAnalyticsForLogout);
  if (grpc_client_) grpc_client_->refreshCallOptions("");
  if (websocket_client_) websocket_client_->disconnect();
  if (user_service_) user_service_->setMe(std::nullopt);
  parent_.resetSignedInState(true);
  authStateDidChangePublisher.Send(std::nullopt);
  if (done) done();
}

}  // namespace core
