#include "app/core/app_context.h"

#include <utility>

#include "app/core/dependencies.h"
#include "app/core/grpc_api_client.h"
#include "app/core/keychain_item.h"
#include "app/core/user_service.h"

namespace core {
namespace {

constexpr std::string_view kAccountUnavailable =
    "Could not load your account. Check your connection and try again.";

}  // namespace

AppContext::AppContext(AppEnvironment environment, Dependencies& dependencies, Hooks hooks,
                       std::optional<std::string> api_address)
    : environment_(environment),
      dependencies_(dependencies),
      hooks_(std::move(hooks)),
      api_address_(std::move(api_address)),
      background_(dependencies.main, dependencies.context) {
  dependencies_.appContext = this;
  if (hooks_.startAnalytics) hooks_.startAnalytics(dependencies_);
  if (hooks_.startDiagnostics) hooks_.startDiagnostics(dependencies_);
}

AppContext::~AppContext() {
  if (dependencies_.appContext == this) dependencies_.appContext = nullptr;
}

void AppContext::setLaunchingState(LaunchingState state) {
  launching_state_.Set(state);
  if (state == LaunchingState::signUp && hooks_.showSignInWindow) hooks_.showSignInWindow();
}

void AppContext::restoreSavedAuth() {
  setLaunchingState(LaunchingState::splash);
  if (!session_) {
    session_ = std::make_unique<SessionContext>(environment_, *this, dependencies_, api_address_,
                                                hooks_.session);
  }
  auto saved = dependencies_.keychain.currentLoggedInUserAuth();
  if (!saved) {
    dependencies_.print("No saved auth found, user needs to login");
    resetSignedInState(true);
    return;
  }
  if (auto* client = session_->grpcClient()) client->refreshCallOptions(saved->accessToken);
  background_.Later([this, saved = *saved] {
    auto resolve = [this] {
      resolveAuthFlow([this](AuthFlowResolution resolution) {
        switch (resolution.kind) {
          case AuthFlowResolution::Kind::needsUsername:
            dependencies_.print("Saved auth is valid, but the account still needs a username");
            break;
          case AuthFlowResolution::Kind::signedIn:
            dependencies_.print("Auto sign-in successful for user: " +
                                (resolution.user ? resolution.user->username : std::string()));
            break;
          case AuthFlowResolution::Kind::signInRequired:
            dependencies_.print("Auto sign-in failed, user needs to sign in");
            break;
        }
      });
    };
    if (!saved.IsDue(dependencies_.now()) || !session_) {
      resolve();
      return;
    }
    session_->createToken([this, resolve](SessionContext::TokenRefreshOutcome outcome) {
      if (outcome == SessionContext::TokenRefreshOutcome::refreshTokenExpired) {
        if (session_) session_->logout();
        return;
      }
      resolve();
    });
  });
}

void AppContext::saveAuth(SessionAuthInfo auth, std::function<void(AuthFlowResolution)> done) {
  if (auto saved = dependencies_.keychain.saveCurrentLoggedInUserAuth(auth); saved) {
    dependencies_.print("Saved auth info to keychain");
  } else {
    dependencies_.print("Failed to save auth info to keychain: " + saved.error().message());
  }
  if (auto* client = session_ ? session_->grpcClient() : nullptr) {
    client->refreshCallOptions(auth.accessToken);
  }
  resolveAuthFlow(std::move(done));
}

void AppContext::resolveAuthFlow(std::function<void(AuthFlowResolution)> done) {
  auto* users = session_ ? session_->userService() : nullptr;
  if (users == nullptr) {
    if (session_) {
      session_->logout([done = std::move(done)] { done({}); });
    } else {
      done({});
    }
    return;
  }
  users->fetchMeWithOutcome([this, done = std::move(done)](UserService::FetchedMe fetched) {
    if (!fetched.user) {
      if (fetched.refused) {
        session_->logout([done] { done({}); });
        return;
      }
      // The server could not be asked and no account is cached: the saved tokens (and any
      // saved user the keychain could not read now) stay, so a later check of the saved
      // sign-in can still succeed.
      resetSignedInState(false);
      AuthFlowResolution resolution;
      resolution.error = std::string(kAccountUnavailable);
      done(std::move(resolution));
      return;
    }
    if (NeedsUsername(*fetched.user)) {
      resetSignedInState(true);
      done({AuthFlowResolution::Kind::needsUsername, std::move(fetched.user), std::nullopt});
      return;
    }
    saveUser(std::move(*fetched.user), done);
  });
}

void AppContext::saveUser(User user, std::function<void(AuthFlowResolution)> done) {
  if (auto saved = dependencies_.keychain.saveLastLoggedInUser(user); !saved) {
    dependencies_.print("Failed to save user to keychain: " + saved.error().message());
  }
  auto finish = [this, user, done = std::move(done)] {
    setLaunchingState(LaunchingState::main);
    if (hooks_.sendPendingReports) hooks_.sendPendingReports();
    if (session_) session_->authStateDidChangePublisher.Send(user);
    done({AuthFlowResolution::Kind::signedIn, user, std::nullopt});
  };
  if (session_) {
    session_->prepareLoginSession(user, std::move(finish));
  } else {
    finish();
  }
}

void AppContext::resetSignedInState(bool delete_saved_user) {
  if (delete_saved_user) dependencies_.keychain.deleteLastLoggedInUser();
  if (auto* users = session_ ? session_->userService() : nullptr) users->setMe(std::nullopt);
  setLaunchingState(LaunchingState::signUp);
  if (session_) session_->authStateDidChangePublisher.Send(std::nullopt);
}

}  // namespace core
