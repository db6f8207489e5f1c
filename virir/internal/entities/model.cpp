#include "virir/internal/entities/model.h"

#include "schemas/rules/pricing/catalogue.h"
#include "schemas/rules/pricing/settings_record.h"

namespace entities {
namespace {

// The back-end of an OpenAI, Anthropic or Gemini record, by the shared rule of which
// credential source runs where.
std::string BackendOf(models::v1::ModelProvider provider, std::int32_t credential_source,
                      const std::string& raw_model_name) {
  rules::pricing::SettingsRecord record;
  record.provider = provider;
  record.credential_source = static_cast<models::v1::ModelCredentialSource>(credential_source);
  record.raw_model_name = raw_model_name;
  return std::string(rules::pricing::BackendId(record));
}

// A provider and model name as catalogue matching compares them.
std::pair<std::string_view, std::string_view> Normalized(std::string_view provider,
                                                         std::string_view model_name) {
  provider = rules::pricing::CatalogueProviderId(provider);
  if (provider == kProviderAnthropic) model_name = rules::pricing::CatalogueModelName(model_name);
  return {provider, model_name};
}

}  // namespace

bool ModelParams::SelectsModel(const Model& model) const {
  const auto [provider, name] = Normalized(Provider, RawModelName);
  const auto [model_provider, model_name] = Normalized(model.Provider, model.RawModelName);
  return name == model_name && (Provider.empty() || provider == model_provider);
}

bool ModelParams::WebSearchEnabled() const {
  return UseWebSearch && (Provider == kProviderOpenAI || Provider == kProviderClaudeCLI ||
                          Provider == kProviderCodexCLI || Provider == kProviderAntigravityCLI);
}

ModelParams OpenAIModelMetadata::GetModelParams() const {
  ModelParams params;
  params.CredentialSource = CredentialSource;
  params.Provider = BackendOf(models::v1::MODEL_PROVIDER_OPENAI, CredentialSource, RawModelName);
  params.RawModelName = RawModelName;
  params.Temperature = Temperature;
  params.TopP = TopP;
  params.ReasoningEffort = ReasoningEffort;
  params.Verbosity = Verbosity;
  params.UseWebSearch = UseWebSearch;
  params.WebSearchInstructionDocID = WebSearchInstructionDocID;
  params.UseImageGeneration = UseImageGeneration;
  params.ImageGenerationQuality = ImageGenerationQuality;
  params.ImageGenerationSize = ImageGenerationSize;
  params.ImageGenerationBackground = ImageGenerationBackground;
  params.ImageGenerationOutputFormat = ImageGenerationOutputFormat;
  params.ImageGenerationModel = ImageGenerationModel;
  return params;
}

ModelParams AnthropicModelMetadata::GetModelParams() const {
  ModelParams params;
  params.CredentialSource = CredentialSource;
  params.Provider = BackendOf(models::v1::MODEL_PROVIDER_ANTHROPIC, CredentialSource, RawModelName);
  params.RawModelName = RawModelName;
  params.Temperature = Temperature;
  params.TopP = TopP;
  params.ThinkingBudgetTokens = ThinkingBudgetTokens;
  params.ReasoningEffort = ReasoningEffort;
  params.UseWebSearch = UseWebSearch;
  params.WebSearchInstructionDocID = WebSearchInstructionDocID;
  return params;
}

ModelParams GeminiModelMetadata::GetModelParams() const {
  ModelParams params;
  params.CredentialSource = CredentialSource;
  params.Provider = BackendOf(models::v1::MODEL_PROVIDER_GOOGLE, CredentialSource, RawModelName);
  params.RawModelName = RawModelName;
  params.Temperature = Temperature;
  params.TopP = TopP;
  params.ThinkingLevel = ThinkingLevel;
  params.UseWebSearch = UseWebSearch;
  params.WebSearchInstructionDocID = WebSearchInstructionDocID;
  return params;
}

ModelParams ReasoningModelMetadata::Params(std::string_view provider) const {
  ModelParams params;
  params.Provider = std::string(provider);
  params.RawModelName = RawModelName;
  params.Temperature = Temperature;
  params.TopP = TopP;
  params.ReasoningEffort = ReasoningEffort;
  return params;
}

ModelParams OllamaModelMetadata::GetModelParams() const {
  ModelParams params;
  params.Provider = std::string(kProviderOllama);
  params.RawModelName = RawModelName;
  params.Temperature = Temperature;
  params.TopP = TopP;
  return params;
}

std::pair<ModelParams, bool> ModelMetadataRefs::FirstModelParams() const {
  if (OpenAIMetadata) return {OpenAIMetadata->GetModelParams(), true};
  if (AnthropicMetadata) return {AnthropicMetadata->GetModelParams(), true};
  if (GeminiMetadata) return {GeminiMetadata->GetModelParams(), true};
  if (GrokMetadata) return {GrokMetadata->GetModelParams(), true};
  if (GroqMetadata) return {GroqMetadata->GetModelParams(), true};
  if (DeepSeekMetadata) return {DeepSeekMetadata->GetModelParams(), true};
  if (FireworksMetadata) return {FireworksMetadata->GetModelParams(), true};
  if (OpenRouterMetadata) return {OpenRouterMetadata->GetModelParams(), true};
  if (OllamaMetadata) return {OllamaMetadata->GetModelParams(), true};
  return {ModelParams{}, false};
}

bool ModelMetadataRefs::HasModelMetadata() const {
  return OpenAIMetadata || AnthropicMetadata || GeminiMetadata || GrokMetadata || GroqMetadata ||
         DeepSeekMetadata || FireworksMetadata || OpenRouterMetadata || OllamaMetadata;
}

ModelParams LLMModel::GetModelParams() const {
  ModelParams params;
  if (Model && Model->Provider == kProviderClaudeCLI && !AnthropicMetadata) {
    params.CredentialSource = kCredentialSourceSubscription;
    params.Provider = std::string(kProviderClaudeCLI);
    params.RawModelName = Model->RawModelName;
    return params;
  }
  if (auto [first, present] = FirstModelParams(); present) return first;
  if (Model && Model->Provider == kProviderOllama) {
    params.Provider = std::string(kProviderOllama);
    params.RawModelName = Model->RawModelName;
  }
  return params;
}

}  // namespace entities
