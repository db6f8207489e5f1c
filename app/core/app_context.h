#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_environment.h"
#include "app/core/background.h"
#include "app/core/publisher.h"
#include "app/core/session_auth_info.h"
#include "app/core/user.h"

namespace core {

class Dependencies;
class SessionContext;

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

  // What the app context asks of the rest of the app (the window that asks the user to sign
  // in); absent hooks do nothing.
  struct Hooks {
    std::function<void()> showSignInWindow;
  };

  // Starts product analytics and the diagnostics reporter (through `dependencies`).
  // `api_address` ("host:port", plain) replaces the environment's server address (tests).
  AppContext(AppEnvironment environment, Dependencies& dependencies, Hooks hooks = {},
             std::optional<std::string> api_address = std::nullopt);
  ~AppContext();

  AppEnvironment environment() const { return environment_; }
  Dependencies& dependencies() const { return dependencies_; }
  SessionContext* sessionContext() const { return session_.get(); }

  LaunchingState launchingState() const { return launching_state_.value(); }
  [[nodiscard]] Subscription subscribeLaunchingState(
      std::function<void(const LaunchingState&)> callback) {
    return launching_state_.Subscribe(std::move(callback));
  }

  void restoreSavedAuth();
  void saveAuth(SessionAuthInfo auth, std::function<void(AuthFlowResolution)> done);
  void resolveAuthFlow(std::function<void(AuthFlowResolution)> done);
  void saveUser(User user, std::function<void(AuthFlowResolution)> done);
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
