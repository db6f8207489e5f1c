#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core/jwt_info.h"
#include "app/core/session_auth_info.h"
#include "app/core/user.h"
#include "base/error.h"
#include "platform/notifications/notification_bus.h"
#include "platform/secrets/secret_store.h"

namespace core {

// The one module that reads, saves and deletes the app's secret items (the saved sign-in, the
// last user, the live-channel credentials, per-user keys and configurations). Items are JSON
// values in the secret store under the app's service; per-user accounts are the key, "." and
// the user id. Main thread.
class KeychainItem {
 public:
  // Kinds of failure, as the error's kind.
  static constexpr base::ErrorKind kNoPassword{"noPassword"};
  static constexpr base::ErrorKind kUnhandledError{"unhandledError"};
  static constexpr base::ErrorKind kUnexpectedPasswordData{"unexpectedPasswordData"};
  static constexpr base::ErrorKind kDecodingPasswordErr{"decodingPasswordErr"};
  static constexpr base::ErrorKind kUnhandledDecoding{"unhandledDecoding"};
  static constexpr base::ErrorKind kEncodePasswordErr{"encodePasswordErr"};
  static constexpr base::ErrorKind kUndefinedService{"undefinedService"};

  KeychainItem(platform::secrets::SecretStore& store,
               platform::notifications::NotificationBus& notifications, std::string service);

  const std::string& service() const { return service_; }

  // Generic items by account.
  base::Result<nlohmann::json> read(std::string_view account);
  base::Result<void> save(const nlohmann::json& value, std::string_view account);
  base::Result<void> saveForCurrentUser(const nlohmann::json& value, std::string_view key);
  void deleteForCurrentUser(std::string_view key);

  // The saved sign-in.
  std::optional<SessionAuthInfo> currentLoggedInUserAuth();
  base::Result<void> saveCurrentLoggedInUserAuth(const SessionAuthInfo& auth);
  void deleteCurrentLoggedInUserAuth();

  // The last signed-in user, cached after the first read.
  std::optional<User> lastLoggedInUser();
  base::Result<void> saveLastLoggedInUser(const User& user);
  void deleteLastLoggedInUser();

  // The live-channel credentials.
  std::optional<JWTInfo> currentJWTInfo();
  base::Result<void> saveCurrentJWTInfo(const JWTInfo& info);
  void deleteCurrentJWTInfo();

 private:
  platform::secrets::SecretStore& store_;
  platform::notifications::NotificationBus& notifications_;
  std::string service_;
  bool last_user_loaded_ = false;
  std::optional<User> last_user_;
};

}  // namespace core
