#include "schemas/rules/pricing/provider_id.h"

#include <array>
#include <utility>

namespace rules::pricing {
namespace {

using models::v1::ModelProvider;

constexpr std::array<std::pair<ModelProvider, std::string_view>, 10> kProviderIds{{
    {models::v1::MODEL_PROVIDER_OPENAI, kOpenAIId},
    {models::v1::MODEL_PROVIDER_ANTHROPIC, kAnthropicId},
    {models::v1::MODEL_PROVIDER_GOOGLE, kGoogleId},
    {models::v1::MODEL_PROVIDER_XAI, kXaiId},
    {models::v1::MODEL_PROVIDER_GROQ, kGroqId},
    {models::v1::MODEL_PROVIDER_DEEPSEEK, kDeepSeekId},
    {models::v1::MODEL_PROVIDER_FIREWORKS, kFireworksId},
    {models::v1::MODEL_PROVIDER_OLLAMA, kOllamaId},
    {models::v1::MODEL_PROVIDER_OPENROUTER, kOpenRouterId},
    {models::v1::MODEL_PROVIDER_CLAUDE_CLI, kClaudeCliId},
}};

}  // namespace

std::string_view AgentProviderId(int provider) {
  for (const auto& [value, id] : kProviderIds) {
    if (value == provider) return id;
  }
  return {};
}

ModelProvider ModelListingProvider(std::string_view id) {
  for (const auto& [value, provider_id] : kProviderIds) {
    if (provider_id == id) return value;
  }
  return models::v1::MODEL_PROVIDER_UNSPECIFIED;
}

ModelProvider ProviderFromAgentId(std::string_view id) {
  if (id == kCodexCliId) return models::v1::MODEL_PROVIDER_OPENAI;
  if (id == kAntigravityCliId) return models::v1::MODEL_PROVIDER_GOOGLE;
  return ModelListingProvider(id);
}

ModelProvider DesktopProvider(int provider) {
  if (provider == models::v1::MODEL_PROVIDER_LLAMA ||
      !models::v1::ModelProvider_IsValid(provider)) {
    return models::v1::MODEL_PROVIDER_UNSPECIFIED;
  }
  return static_cast<ModelProvider>(provider);
}

std::string_view CredentialSourceLabel(int credential_source) {
  switch (credential_source) {
    case models::v1::MODEL_CREDENTIAL_SOURCE_API:
      return "API key";
    case models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION:
      return "Subscription";
    default:
      return {};
  }
}

}  // namespace rules::pricing
