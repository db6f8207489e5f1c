#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_environment.h"
#include "app/core/background.h"
#include "app/core/publisher.h"
#include "app/core/session_auth_info.h"
#include "app/core/session_context.h"
#include "app/core/user.h"

namespace core {

class Dependencies;

// The app's context: the launching state, the saved sign-in and, once it is restored, the
// session context. Main thread; created once by the application.
class AppContext {
 public:
  enum class LaunchingState { launching, splash, signUp, main };

  struct AuthFlowResolution {
    enum class Kind { needsUsername, signedIn, signInRequired };
    Kind kind = Kind::signInRequired;
    std::optional<User> user;          // needsUsername, signedIn
    std::optional<std::string> error;  // signInRequired
  };

  // What the app context asks of the rest of the app; absent hooks do nothing.
  struct Hooks {
    std::function<void()> showSignInWindow;
    // Product analytics and the diagnostics reporter, started at construction.
    std::function<void(Dependencies&)> startAnalytics;
    std::function<void(Dependencies&)> startDiagnostics;
    // Sends the stored diagnostic reports (after each sign-in).
    std::function<void()> sendPendingReports;
    // Given to the session context.
    SessionContext::Hooks session;
  };

  // Starts product analytics and the diagnostics reporter (through `dependencies`).
  // `api_address` ("host:port", plain) replaces the environment's server address (tests).
  AppContext(AppEnvironment environment, Dependencies& dependencies, Hooks hooks = {},
             std::optional<std::string> api_address = std::nullopt);
  ~AppContext();

  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  AppEnvironment environment() const { return environment_; }
  Dependencies& dependencies() const { return dependencies_; }
  SessionContext* sessionContext() const { return session_.get(); }

  LaunchingState launchingState() const { return launching_state_.value(); }
  [[nodiscard]] Subscription subscribeLaunchingState(
      std::function<void(const LaunchingState&)> callback) {
    return launching_state_.Subscribe(std::move(callback));
  }

  // Creates the session context (once), then restores the saved sign-in: none → signUp; else
  // installs its access token and, in a later main-thread task, renews it when due and
  // resolves the account.
  void restoreSavedAuth();
  // Saves new tokens, installs the access token and resolves the account.
  void saveAuth(SessionAuthInfo auth, std::function<void(AuthFlowResolution)> done);
  // Fetches the account and decides: signed in (state main), needs a username, or sign in
  // again. Only a refused token signs the user out; an account that cannot be fetched for
  // another reason keeps the saved tokens (signInRequired with an error, state signUp).
  void resolveAuthFlow(std::function<void(AuthFlowResolution)> done);
  // Completes the sign-in with `user`: saved as the last user, login session prepared, state
  // main; always `signedIn`.
  void saveUser(User user, std::function<void(AuthFlowResolution)> done);
  // Signs out locally (the saved tokens stay): state signUp, no user.
  void resetSignedInState(bool delete_saved_user);

 private:
  void setLaunchingState(LaunchingState state);

  AppEnvironment environment_;
  Dependencies& dependencies_;
  Hooks hooks_;
  std::optional<std::string> api_address_;
  CurrentValue<LaunchingState> launching_state_{LaunchingState::launching};
  std::unique_ptr<SessionContext> session_;
  Background background_;
};

}  // namespace core
