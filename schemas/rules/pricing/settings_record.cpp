#include "schemas/rules/pricing/settings_record.h"

#include "schemas/rules/pricing/provider_id.h"

namespace rules::pricing {
namespace {

using models::v1::ModelCredentialSource;
using models::v1::ModelProvider;

SettingsRecord Make(ModelProvider provider, std::optional<ModelCredentialSource> source,
                    const std::string& raw_model_name) {
  return SettingsRecord{
      .provider = provider, .credential_source = source, .raw_model_name = raw_model_name};
}

}  // namespace

SettingsRecord RecordOf(const models::v1::OpenAIModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_OPENAI, settings.credential_source(),
              settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::AnthropicModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_ANTHROPIC, settings.credential_source(),
              settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::GeminiModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_GOOGLE, settings.credential_source(),
              settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::GrokModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_XAI, std::nullopt, settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::GroqModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_GROQ, std::nullopt, settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::DeepSeekModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_DEEPSEEK, std::nullopt, settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::FireworksModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_FIREWORKS, std::nullopt, settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::OllamaModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_OLLAMA, std::nullopt, settings.raw_model_name());
}
SettingsRecord RecordOf(const models::v1::OpenRouterModelMetadata& settings) {
  return Make(models::v1::MODEL_PROVIDER_OPENROUTER, std::nullopt, settings.raw_model_name());
}

std::optional<SettingsRecord> RecordOf(const llm::v1::LLMModel& model) {
  switch (model.metadata_case()) {
    case llm::v1::LLMModel::kOpenaiMetadata:
      return RecordOf(model.openai_metadata());
    case llm::v1::LLMModel::kAnthropicMetadata:
      return RecordOf(model.anthropic_metadata());
    case llm::v1::LLMModel::kGeminiMetadata:
      return RecordOf(model.gemini_metadata());
    case llm::v1::LLMModel::kGrokMetadata:
      return RecordOf(model.grok_metadata());
    case llm::v1::LLMModel::kGroqMetadata:
      return RecordOf(model.groq_metadata());
    case llm::v1::LLMModel::kDeepseekMetadata:
      return RecordOf(model.deepseek_metadata());
    case llm::v1::LLMModel::kFireworksMetadata:
      return RecordOf(model.fireworks_metadata());
    case llm::v1::LLMModel::kOllamaMetadata:
      return RecordOf(model.ollama_metadata());
    case llm::v1::LLMModel::kOpenrouterMetadata:
      return RecordOf(model.openrouter_metadata());
    case llm::v1::LLMModel::METADATA_NOT_SET:
      break;
  }
  return std::nullopt;
}

ModelCredentialSource EffectiveCredentialSource(const SettingsRecord& record) {
  if (!record.credential_source.has_value()) return models::v1::MODEL_CREDENTIAL_SOURCE_API;
  if (*record.credential_source == models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION) {
    return models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;
  }
  if (record.provider == models::v1::MODEL_PROVIDER_ANTHROPIC &&
      *record.credential_source == models::v1::MODEL_CREDENTIAL_SOURCE_UNSPECIFIED &&
      std::string_view(record.raw_model_name).starts_with(kClaudeCliNamePrefix)) {
    return models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;
  }
  return models::v1::MODEL_CREDENTIAL_SOURCE_API;
}

std::string_view BackendId(const SettingsRecord& record) {
  const bool subscription =
      EffectiveCredentialSource(record) == models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;
  switch (record.provider) {
    case models::v1::MODEL_PROVIDER_OPENAI:
      return subscription ? kCodexCliId : kOpenAIId;
    case models::v1::MODEL_PROVIDER_ANTHROPIC:
      return subscription ? kClaudeCliId : kAnthropicId;
    case models::v1::MODEL_PROVIDER_GOOGLE:
      return subscription ? kAntigravityCliId : kGoogleId;
    default:
      return AgentProviderId(record.provider);
  }
}

std::optional<Backend> BackendOf(const llm::v1::LLMModel& model) {
  if (model.model().provider() == models::v1::MODEL_PROVIDER_CLAUDE_CLI &&
      model.metadata_case() != llm::v1::LLMModel::kAnthropicMetadata) {
    return Backend{.id = kClaudeCliId,
                   .credential_source = models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION};
  }
  if (const std::optional<SettingsRecord> record = RecordOf(model)) {
    return Backend{.id = BackendId(*record),
                   .credential_source = EffectiveCredentialSource(*record)};
  }
  if (model.model().provider() == models::v1::MODEL_PROVIDER_OLLAMA) {
    return Backend{.id = kOllamaId, .credential_source = models::v1::MODEL_CREDENTIAL_SOURCE_API};
  }
  return std::nullopt;
}

}  // namespace rules::pricing
