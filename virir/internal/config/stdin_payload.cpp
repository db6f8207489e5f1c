#include "virir/internal/config/stdin_payload.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "schemas/services/metadata.h"
#include "virir/internal/config/json.h"

namespace config {

bool OpenAIChatGPTOAuthCredentials::IsConfigured() const {
  return !base::TrimSpace(AccessToken).empty();
}

bool GeminiOAuthCredentials::IsConfigured() const {
  return !base::TrimSpace(AccessToken).empty() && !base::TrimSpace(ProjectID).empty();
}

base::Result<StdinPayload> DecodeStdinPayload(std::string_view line) {
  StdinPayload payload;
  if (base::Result<void> decoded = json::Unmarshal(line, payload); !decoded) {
    return std::unexpected(decoded.error());
  }
  return payload;
}

base::Result<void> CheckSendableValues(const StdinPayload& payload) {
  const std::pair<std::string_view, const std::string&> values[] = {
      {"accessToken", payload.AccessToken},
      {"serviceName", payload.ServiceName},
      {"clientBuild", payload.ClientBuild},
  };
  for (const auto& [key, value] : values) {
    if (!services::IsSendableMetadataValue(value)) {
      return base::Fail(std::string(key) + " holds a character that cannot be sent");
    }
  }
  return {};
}

}  // namespace config
