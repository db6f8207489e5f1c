#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/json/coder.h"

namespace core {

// The live-channel credentials: a JWT for one channel user, its public NKey and the signing
// seed. `jwt` and `seed` are secrets and are never logged.
struct JWTInfo {
  std::string jwt;
  std::string nkey;
  std::string seed;  // bytes
  platform::json::TimePoint expirationDate;
  std::optional<std::string> channelUserId;

  // Reused only while it has not expired and was issued for `channel_user_id`.
  bool ReusableFor(std::string_view channel_user_id, platform::json::TimePoint now) const;

  nlohmann::json ToJSON() const;
  static base::Result<JWTInfo> FromJSON(const nlohmann::json& value);

  bool operator==(const JWTInfo&) const = default;
};

}  // namespace core
