#include "app/core/jwt_info.h"

namespace core {

bool JWTInfo::ReusableFor(std::string_view channel_user_id, platform::json::TimePoint now) const {
  return expirationDate > now && channelUserId && *channelUserId == channel_user_id;
}

nlohmann::json JWTInfo::ToJSON() const {
  nlohmann::json value = nlohmann::json::object();
  value["jwt"] = jwt;
  value["nkey"] = nkey;
  value["seed"] = platform::json::EncodeBytes(seed);
  value["expirationDate"] = platform::json::EncodeDate(expirationDate);
  if (channelUserId) value["channelUserId"] = *channelUserId;
  return value;
}

base::Result<JWTInfo> JWTInfo::FromJSON(const nlohmann::json& value) {
  namespace json = platform::json;
  auto jwt = json::RequiredString(value, "jwt");
  if (!jwt) return std::unexpected(jwt.error());
  auto nkey = json::RequiredString(value, "nkey");
  if (!nkey) return std::unexpected(nkey.error());
  auto seed = json::RequiredBytes(value, "seed");
  if (!seed) return std::unexpected(seed.error());
  auto expiry = json::RequiredDate(value, "expirationDate");
  if (!expiry) return std::unexpected(expiry.error());
  auto channel = json::OptionalString(value, "channelUserId");
  if (!channel) return std::unexpected(channel.error());
  return JWTInfo{std::move(*jwt), std::move(*nkey), std::move(*seed), *expiry, std::move(*channel)};
}

}  // namespace core
