#include "app/core/user_service.h"

#include <fmt/format.h>

#include <utility>

#include "app/core/dependencies.h"
#include "app/core/grpc_api_client.h"
#include "app/core/keychain_item.h"
#include "base/text.h"
#include "users/v1/users_api.pb.h"

namespace core {
namespace {

constexpr std::string_view kNoClient = "Network client not available.";
constexpr std::string_view kEmptyUsername = "Enter a username to continue.";
constexpr std::string_view kNoAccount = "Could not load your account.";
constexpr std::string_view kSessionExpired = "Your session expired. Please sign in again.";
constexpr std::string_view kUsernameRejected = "That username isn't valid or available.";
constexpr std::string_view kUsernameNotSaved = "Could not save your username right now.";

}  // namespace

UserService::UserService(Dependencies& dependencies)
    : dependencies_(dependencies), background_(dependencies.main, dependencies.context) {
  if (auto cached = dependencies_.keychain.lastLoggedInUser()) {
    setMe(std::move(cached));
  } else {
    meDidChange();
  }
}

void UserService::setMe(std::optional<User> user) {
  me_.Set(std::move(user));
  meDidChange();
}

void UserService::meDidChange() {
  std::optional<std::string> id;
  if (me()) {
    const auto trimmed = base::TrimSpace(me()->id);
    if (!trimmed.empty()) id = std::string(trimmed);
  }
  userIDDidChange.Send(id);
}

void UserService::fetchMe(std::function<void(std::optional<User>)> done) {
  fetchMeWithOutcome(
      [done = std::move(done)](FetchedMe fetched) { done(std::move(fetched.user)); });
}

void UserService::fetchMeWithOutcome(std::function<void(FetchedMe)> done) {
  auto* client = dependencies_.grpcClient();
  if (client == nullptr) {
    done({dependencies_.keychain.lastLoggedInUser(), false});
    return;
  }
  background_.Run(
      [client, options = client->callOptions()](const base::Context& ctx) mutable {
        options.context = ctx;
        return client->userClient.Call<users::v1::GetMeResponse>("GetMe", users::v1::GetMeRequest(),
                                                                 options);
      },
      [this, done = std::move(done)](services::CallResult<users::v1::GetMeResponse> result) {
        if (result.status.ok()) {
          auto user = User::fromProto(result.response.user());
          setMe(user);
          done({std::move(user), false});
          return;
        }
        auto* client = dependencies_.grpcClient();
        const auto kind = client == nullptr
                              ? GrpcAPIError::Kind::other
                              : client->mapError(result.status, "userClient.getMe").kind;
        if (kind == GrpcAPIError::Kind::unauthenticated) {
          done({std::nullopt, true});
          return;
        }
        auto cached = dependencies_.keychain.lastLoggedInUser();
        if (cached) setMe(cached);
        done({std::move(cached), false});
      });
}

void UserService::updateUsername(std::string username,
                                 std::function<void(base::Result<User>)> done) {
  if (dependencies_.grpcClient() == nullptr) {
    done(base::Fail(std::string(kNoClient)));
    return;
  }
  const std::string trimmed(base::TrimSpace(username));
  if (trimmed.empty()) {
    done(base::Fail(std::string(kEmptyUsername)));
    return;
  }
  auto send = [this, trimmed, done](const User& current) mutable {
    auto* client = dependencies_.grpcClient();
    if (client == nullptr) {
      done(base::Fail(std::string(kNoClient)));
      return;
    }
    users::v1::UpdateUserRequest request;
    auto record = current;
    record.username = trimmed;
    *request.mutable_user() = record.toProto();
    request.mutable_update_mask()->add_paths("username");
    background_.Run(
        [client, request, options = client->callOptions()](const base::Context& ctx) mutable {
          options.context = ctx;
          return client->userClient.Call<users::v1::UpdateUserResponse>("UpdateUser", request,
                                                                        options);
        },
        [this, done = std::move(done)](services::CallResult<users::v1::UpdateUserResponse> result) {
          if (!result.status.ok()) {
            auto* client = dependencies_.grpcClient();
            const auto kind = client == nullptr
                                  ? GrpcAPIError::Kind::other
                                  : client->mapError(result.status, "userClient.updateUser").kind;
            if (kind == GrpcAPIError::Kind::unauthenticated) {
              done(base::Fail(std::string(kSessionExpired)));
            } else if (kind == GrpcAPIError::Kind::invalidArgument) {
              done(base::Fail(std::string(kUsernameRejected)));
            } else {
              done(base::Fail(std::string(kUsernameNotSaved)));
            }
            return;
          }
          auto user = User::fromProto(result.response.updated_user());
          setMe(user);
          if (auto saved = dependencies_.keychain.saveLastLoggedInUser(user); !saved) {
            dependencies_.print("Failed to cache updated user: " + saved.error().message());
          }
          done(std::move(user));
        });
  };
  if (me()) {
    send(*me());
    return;
  }
  fetchMe([send = std::move(send), done](std::optional<User> user) mutable {
    if (!user) {
      done(base::Fail(std::string(kNoAccount)));
      return;
    }
    send(*user);
  });
}

}  // namespace core
