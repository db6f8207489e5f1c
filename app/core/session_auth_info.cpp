#include "app/core/session_auth_info.h"

#include "schemas/rules/auth/tokens.h"

namespace core {

bool SessionAuthInfo::IsDue(platform::json::TimePoint now) const {
  return !expirationDate || *expirationDate <= now;
}

std::optional<platform::json::TimePoint> SessionAuthInfo::ExpiryFor(std::int32_t lifetime_seconds,
                                                                    platform::json::TimePoint now) {
  return rules::auth::AccessTokenExpiry(now, lifetime_seconds);
}

nlohmann::json SessionAuthInfo::ToJSON() const {
  nlohmann::json value = nlohmann::json::object();
  value["accessToken"] = accessToken;
  value["refreshToken"] = refreshToken;
  if (expirationDate) value["expirationDate"] = platform::json::EncodeDate(*expirationDate);
  return value;
}

base::Result<SessionAuthInfo> SessionAuthInfo::FromJSON(const nlohmann::json& value) {
  namespace json = platform::json;
  auto access = json::RequiredString(value, "accessToken");
  if (!access) return std::unexpected(access.error());
  auto refresh = json::RequiredString(value, "refreshToken");
  if (!refresh) return std::unexpected(refresh.error());
  auto expiry = json::OptionalDate(value, "expirationDate");
  if (!expiry) return std::unexpected(expiry.error());
  return SessionAuthInfo{std::move(*access), std::move(*refresh), *expiry};
}

}  // namespace core
