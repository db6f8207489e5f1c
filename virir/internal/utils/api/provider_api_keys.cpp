#include "virir/internal/utils/api/provider_api_keys.h"

#include "base/text.h"

namespace api {

namespace {

// The field of the provider id, or null.
template <typename Keys>
auto* Field(Keys& keys, std::string_view id) {
  if (id == "openai") return &keys.OpenAI;
  if (id == "anthropic") return &keys.Anthropic;
  if (id == "google") return &keys.Google;
  if (id == "xai") return &keys.XAI;
  if (id == "groq") return &keys.Groq;
  if (id == "deepseek") return &keys.DeepSeek;
  if (id == "fireworks") return &keys.Fireworks;
  if (id == "openrouter") return &keys.OpenRouter;
  return static_cast<decltype(&keys.OpenAI)>(nullptr);
}

}  // namespace

std::string normalizeProviderName(std::string_view provider) {
  std::string name = base::AsciiLower(base::TrimSpace(provider));
  if (name == "grok") return "xai";
  if (name == "gemini") return "google";
  return name;
}

std::string ProviderAPIKeys::KeyForProvider(std::string_view provider) const {
  const std::string* key = Field(*this, normalizeProviderName(provider));
  return key != nullptr ? std::string(base::TrimSpace(*key)) : std::string();
}

base::Result<void> ProviderAPIKeys::SetProviderKey(std::string_view provider,
                                                   std::string_view key) {
  const std::string_view trimmed = base::TrimSpace(key);
  if (trimmed.empty()) return {};
  std::string* field = Field(*this, normalizeProviderName(provider));
  if (field == nullptr) return base::Fail("unsupported provider: " + std::string(provider));
  *field = std::string(trimmed);
  return {};
}

}  // namespace api
