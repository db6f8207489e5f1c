#include "virir/internal/config/stdin_payload.h"

#include "base/text.h"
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

}  // namespace config
