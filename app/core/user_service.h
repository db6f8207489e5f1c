#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/core/background.h"
#include "app/core/publisher.h"
#include "app/core/user.h"
#include "base/error.h"

namespace core {

class Dependencies;

// The signed-in account: `me`, fetched from the server and kept in the keychain as the last
// user. Main thread.
class UserService {
 public:
  explicit UserService(Dependencies& dependencies);

  const std::optional<User>& me() const { return me_.value(); }
  void setMe(std::optional<User> user);  // publishes, then meDidChange
  [[nodiscard]] Subscription subscribeMe(std::function<void(const std::optional<User>&)> callback) {
    return me_.Subscribe(std::move(callback));
  }
  // Hands the current user id on to the per-user preference stores.
  void meDidChange();

  // GetMe; see the rules on refused tokens and the cached last user.
  void fetchMe(std::function<void(std::optional<User>)> done);
  // UpdateUsername; fails with the user-facing text as the error's message.
  void updateUsername(std::string username, std::function<void(base::Result<User>)> done);

 private:
  Dependencies& dependencies_;
  CurrentValue<std::optional<User>> me_;
  Background background_;
};

}  // namespace core
