#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/json/coder.h"

namespace core {

// The user's ChatGPT subscription tokens, kept per user in the secret store. `accessToken` and
// `refreshToken` are secrets and are never logged.
struct OpenAIChatGPTOAuthCredentials {
  std::string accessToken;
  std::string refreshToken;
  std::string clientId;
  std::vector<std::string> scopes;
  platform::json::TimePoint expiresAt;

  nlohmann::json ToJSON() const;
  static base::Result<OpenAIChatGPTOAuthCredentials> FromJSON(const nlohmann::json& value);

  bool operator==(const OpenAIChatGPTOAuthCredentials&) const = default;
};

}  // namespace core
