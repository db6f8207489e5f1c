#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/json/coder.h"

namespace users::v1 {
class User;
}

namespace core {

// The signed-in account, as the server describes it and as the app keeps it between launches.
struct User {
  std::string id;
  std::string username;  // empty (after trimming) until the account chooses one
  std::string phoneNumber;
  std::optional<platform::json::TimePoint> createdAt;
  std::optional<platform::json::TimePoint> updatedAt;
  std::optional<platform::json::TimePoint> deletedAt;
  bool isAdmin = false;
  std::string profileImageMediaId;

  static User fromProto(const users::v1::User& message);
  users::v1::User toProto() const;

  nlohmann::json ToJSON() const;
  static base::Result<User> FromJSON(const nlohmann::json& value);

  bool operator==(const User&) const = default;
};

// Whether the account still has to choose a username.
bool NeedsUsername(const User& user);

}  // namespace core
