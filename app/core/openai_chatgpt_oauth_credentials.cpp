#include "app/core/openai_chatgpt_oauth_credentials.h"

namespace core {

nlohmann::json OpenAIChatGPTOAuthCredentials::ToJSON() const {
  nlohmann::json value = nlohmann::json::object();
  value["accessToken"] = accessToken;
  value["refreshToken"] = refreshToken;
  value["clientId"] = clientId;
  value["scopes"] = scopes;
  value["expiresAt"] = platform::json::EncodeDate(expiresAt);
  return value;
}

base::Result<OpenAIChatGPTOAuthCredentials> OpenAIChatGPTOAuthCredentials::FromJSON(
    const nlohmann::json& value) {
  namespace json = platform::json;
  auto access = json::RequiredString(value, "accessToken");
  if (!access) return std::unexpected(access.error());
  auto refresh = json::RequiredString(value, "refreshToken");
  if (!refresh) return std::unexpected(refresh.error());
  auto client = json::RequiredString(value, "clientId");
  if (!client) return std::unexpected(client.error());
  auto scopes = value.find("scopes");
  if (scopes == value.end() || !scopes->is_array()) {
    return base::Fail("missing or invalid \"scopes\"");
  }
  std::vector<std::string> scope_list;
  for (const auto& scope : *scopes) {
    if (!scope.is_string()) return base::Fail("missing or invalid \"scopes\"");
    scope_list.push_back(scope.get<std::string>());
  }
  auto expires = json::RequiredDate(value, "expiresAt");
  if (!expires) return std::unexpected(expires.error());
  return OpenAIChatGPTOAuthCredentials{std::move(*access), std::move(*refresh), std::move(*client),
                                       std::move(scope_list), *expires};
}

}  // namespace core
