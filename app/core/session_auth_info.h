#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/json/coder.h"

namespace core {

// The saved sign-in: the tokens for the product's server and the access token's expiry.
struct SessionAuthInfo {
  std::string accessToken;
  std::string refreshToken;
  std::optional<platform::json::TimePoint> expirationDate;

  // Due for a refresh: no expiry, or an expiry not later than `now` (no margin).
  bool IsDue(platform::json::TimePoint now) const;

  // The expiry of a token reply's lifetime processed at `now`: `now` + lifetime when it is at
  // least one second, else none.
  static std::optional<platform::json::TimePoint> ExpiryFor(std::int32_t lifetime_seconds,
                                                            platform::json::TimePoint now);

  nlohmann::json ToJSON() const;
  static base::Result<SessionAuthInfo> FromJSON(const nlohmann::json& value);

  bool operator==(const SessionAuthInfo&) const = default;
};

}  // namespace core
