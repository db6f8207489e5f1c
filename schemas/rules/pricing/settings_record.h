#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "llm/v1/llm_types.pb.h"
#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// What the rules about models need of a provider settings record, whichever of the nine it is.
struct SettingsRecord {
  // The provider that the record's kind names (an Anthropic record is Anthropic whatever its
  // credential source).
  models::v1::ModelProvider provider = models::v1::MODEL_PROVIDER_UNSPECIFIED;
  // Set only for the OpenAI, Anthropic and Gemini records, which state one.
  std::optional<models::v1::ModelCredentialSource> credential_source;
  std::string raw_model_name;
};

SettingsRecord RecordOf(const models::v1::OpenAIModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::AnthropicModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::GeminiModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::GrokModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::GroqModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::DeepSeekModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::FireworksModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::OllamaModelMetadata& settings);
SettingsRecord RecordOf(const models::v1::OpenRouterModelMetadata& settings);
// The settings record that an LLM model carries; none when its `metadata` is empty.
std::optional<SettingsRecord> RecordOf(const llm::v1::LLMModel& model);

// The prefix of an Anthropic model name that Claude Code serves.
inline constexpr std::string_view kClaudeCliNamePrefix = "claude-cli/";

// The credential source a record runs on: subscription when it says so, or when it is an
// Anthropic record without a stated source whose name begins with "claude-cli/"; API otherwise
// (unspecified, unknown numbers and records that state no source).
models::v1::ModelCredentialSource EffectiveCredentialSource(const SettingsRecord& record);

// The id of the back-end that runs a record: "codex-cli", "claude-cli" or "antigravity-cli" for
// OpenAI, Anthropic and Gemini records on a subscription, else the provider's id ("openai",
// "anthropic", "google", "xai", "groq", "deepseek", "fireworks", "openrouter", "ollama"). Empty
// for a record of no known provider.
std::string_view BackendId(const SettingsRecord& record);

// Where an LLM model runs.
struct Backend {
  std::string_view id;
  models::v1::ModelCredentialSource credential_source = models::v1::MODEL_CREDENTIAL_SOURCE_API;
};

// The back-end of an LLM model: a model of the provider Claude Code that carries no Anthropic
// settings runs on "claude-cli" with the subscription; a model with settings runs where its
// settings say; a model without settings of the provider Ollama runs on "ollama". None
// otherwise.
std::optional<Backend> BackendOf(const llm::v1::LLMModel& model);

}  // namespace rules::pricing
