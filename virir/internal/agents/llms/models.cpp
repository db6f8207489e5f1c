#include "virir/internal/agents/llms/models.h"

#include "base/text.h"
#include "virir/internal/networking/zeru/models_service.h"

namespace llms {

namespace {

template <typename Metadata>
entities::Ref<Metadata> Reasoning(const entities::ModelParams& params) {
  auto metadata = std::make_shared<Metadata>();
  metadata->RawModelName = params.RawModelName;
  metadata->Temperature = params.Temperature;
  metadata->TopP = params.TopP;
  metadata->ReasoningEffort = params.ReasoningEffort;
  return metadata;
}

}  // namespace

base::Result<std::vector<entities::Model>> LoadModels(const base::Context& ctx,
                                                      const CatalogueSource& catalogue,
                                                      LLMManager* manager, std::FILE* output) {
  base::Result<std::vector<entities::Model>> models = catalogue(ctx);
  if (!models || manager == nullptr) return models;
  base::Result<std::vector<LocalModel>> local = manager->GetOllamaModels(ctx);
  if (!local) {
    base::WriteOutputLine(output, "Ollama model discovery skipped: " + local.error().message());
    return models;
  }
  for (const LocalModel& entry : *local) {
    const std::string_view model_field = base::TrimSpace(entry.Model);
    const std::string_view name_field = base::TrimSpace(entry.Name);
    const std::string name(model_field.empty() ? name_field : model_field);
    if (name.empty()) continue;
    entities::Model& model = models->emplace_back();
    model.ID = "ollama:" + name;
    model.Name = name_field.empty() ? name : std::string(name_field);
    model.Description = std::string(kLocalOllamaModelDescription);
    model.Provider = std::string(entities::kProviderOllama);
    model.RawModelName = name;
  }
  return models;
}

base::Result<std::vector<entities::Model>> LoadModels(const base::Context& ctx,
                                                      const zeru::ModelsService& models,
                                                      LLMManager* manager) {
  return LoadModels(
      ctx, [&](const base::Context& call) { return models.GetAllModels(call); }, manager);
}

entities::Ref<entities::LLMModel> ModelEntity(const std::vector<entities::Model>& catalogue,
                                              const entities::ModelParams& params,
                                              std::FILE* output) {
  const entities::Model* selected = nullptr;
  for (const entities::Model& model : catalogue) {
    if (params.SelectsModel(model)) {
      selected = &model;
      break;
    }
  }
  if (selected == nullptr) {
    base::WriteOutputLine(output, "Model not found: " + params.RawModelName);
    return nullptr;
  }
  auto result = std::make_shared<entities::LLMModel>();
  result->Model = std::make_shared<entities::Model>(*selected);
  const std::string& provider = selected->Provider;
  if (provider == entities::kProviderXAI) {
    result->GrokMetadata = Reasoning<entities::GrokModelMetadata>(params);
  } else if (provider == entities::kProviderGroq) {
    result->GroqMetadata = Reasoning<entities::GroqModelMetadata>(params);
  } else if (provider == entities::kProviderDeepSeek) {
    result->DeepSeekMetadata = Reasoning<entities::DeepSeekModelMetadata>(params);
  } else if (provider == entities::kProviderFireworks) {
    result->FireworksMetadata = Reasoning<entities::FireworksModelMetadata>(params);
  } else if (provider == entities::kProviderOpenRouter) {
    result->OpenRouterMetadata = Reasoning<entities::OpenRouterModelMetadata>(params);
  } else if (provider == entities::kProviderGoogle) {
    auto metadata = std::make_shared<entities::GeminiModelMetadata>();
    metadata->CredentialSource = params.Provider == entities::kProviderAntigravityCLI
                                     ? entities::kCredentialSourceSubscription
                                     : params.CredentialSource;
    metadata->RawModelName = params.RawModelName;
    metadata->UseWebSearch = params.UseWebSearch;
    metadata->WebSearchInstructionDocID = params.WebSearchInstructionDocID;
    metadata->Temperature = params.Temperature;
    metadata->TopP = params.TopP;
    metadata->ThinkingLevel = params.ThinkingLevel;
    result->GeminiMetadata = metadata;
  } else if (provider == entities::kProviderOllama) {
    auto metadata = std::make_shared<entities::OllamaModelMetadata>();
    metadata->RawModelName = params.RawModelName;
    metadata->Temperature = params.Temperature;
    metadata->TopP = params.TopP;
    result->OllamaMetadata = metadata;
  } else if (provider == entities::kProviderOpenAI) {
    auto metadata = std::make_shared<entities::OpenAIModelMetadata>();
    metadata->CredentialSource = params.CredentialSource;
    metadata->RawModelName = params.RawModelName;
    metadata->Temperature = params.Temperature;
    metadata->TopP = params.TopP;
    metadata->ReasoningEffort = params.ReasoningEffort;
    metadata->Verbosity = params.Verbosity;
    metadata->UseWebSearch = params.UseWebSearch;
    metadata->WebSearchInstructionDocID = params.WebSearchInstructionDocID;
    metadata->UseImageGeneration = params.UseImageGeneration;
    metadata->ImageGenerationQuality = params.ImageGenerationQuality;
    metadata->ImageGenerationSize = params.ImageGenerationSize;
    metadata->ImageGenerationBackground = params.ImageGenerationBackground;
    metadata->ImageGenerationOutputFormat = params.ImageGenerationOutputFormat;
    metadata->ImageGenerationModel = params.ImageGenerationModel;
    result->OpenAIMetadata = metadata;
  } else if (provider == entities::kProviderAnthropic || provider == entities::kProviderClaudeCLI) {
    auto metadata = std::make_shared<entities::AnthropicModelMetadata>();
    metadata->CredentialSource = params.Provider == entities::kProviderClaudeCLI
                                     ? entities::kCredentialSourceSubscription
                                     : params.CredentialSource;
    metadata->RawModelName = params.RawModelName;
    metadata->Temperature = params.Temperature;
    metadata->TopP = params.TopP;
    metadata->ThinkingBudgetTokens = params.ThinkingBudgetTokens;
    metadata->ReasoningEffort = params.ReasoningEffort;
    metadata->UseWebSearch = params.UseWebSearch;
    metadata->WebSearchInstructionDocID = params.WebSearchInstructionDocID;
    result->AnthropicMetadata = metadata;
  } else {
    base::WriteOutputLine(output, "Unsupported model provider: " + provider);
    return nullptr;
  }
  return result;
}

}  // namespace llms
