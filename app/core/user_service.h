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
  // What fetchMe found out: the user (fetched, or the cached last user after a failure that is
  // not a refusal), and whether the server refused the token.
  struct FetchedMe {
    std::optional<User> user;
    bool refused = false;
  };

  // Loads the cached last user into `me`.
  explicit UserService(Dependencies& dependencies);

  const std::optional<User>& me() const { return me_.value(); }
  void setMe(std::optional<User> user);  // publishes, then meDidChange
  [[nodiscard]] Subscription subscribeMe(std::function<void(const std::optional<User>&)> callback) {
    return me_.Subscribe(std::move(callback));
  }
  bool isAdmin() const { return me() && me()->isAdmin; }
  // Hands the current user id on to the per-user preference stores (userIDDidChange).
  void meDidChange();
  // The current user's id (none without a user) after each change of `me`: what the per-user
  // preference stores follow.
  Publisher<std::optional<std::string>> userIDDidChange;

  // GetMe. On success `me` is the fetched user; a refused token gives none and leaves `me`;
  // any other failure gives the cached last user (and sets `me` to it when there is one).
  // Without an API client: the cached last user, `me` unchanged.
  void fetchMe(std::function<void(std::optional<User>)> done);
  void fetchMeWithOutcome(std::function<void(FetchedMe)> done);
  // UpdateUsername; fails with the user-facing text as the error's message.
  void updateUsername(std::string username, std::function<void(base::Result<User>)> done);

 private:
  Dependencies& dependencies_;
  CurrentValue<std::optional<User>> me_;
  Background background_;
};

}  // namespace core
