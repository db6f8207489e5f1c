#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/json.h"

// Models as the agent meets them: a catalogue model (`Model`), the model a conversation uses
// (`LLMModel`: a catalogue model plus one provider's settings record) and the flat parameters
// the providers act on (`ModelParams`).
namespace entities {

// Credential sources (the numbers of models.v1.ModelCredentialSource).
inline constexpr std::int32_t kCredentialSourceUnspecified = 0;
inline constexpr std::int32_t kCredentialSourceAPI = 1;
inline constexpr std::int32_t kCredentialSourceSubscription = 2;

// Provider ids, the values of `ModelParams::Provider`.
inline constexpr std::string_view kProviderOpenAI = "openai";
inline constexpr std::string_view kProviderCodexCLI = "codex-cli";
inline constexpr std::string_view kProviderAnthropic = "anthropic";
inline constexpr std::string_view kProviderClaudeCLI = "claude-cli";
inline constexpr std::string_view kProviderGoogle = "google";
inline constexpr std::string_view kProviderAntigravityCLI = "antigravity-cli";
inline constexpr std::string_view kProviderXAI = "xai";
inline constexpr std::string_view kProviderGroq = "groq";
inline constexpr std::string_view kProviderDeepSeek = "deepseek";
inline constexpr std::string_view kProviderFireworks = "fireworks";
inline constexpr std::string_view kProviderOpenRouter = "openrouter";
inline constexpr std::string_view kProviderOllama = "ollama";

struct Model;

// The flat parameters of one model choice. An empty provider means that no model is chosen.
struct ModelParams {
  std::int32_t CredentialSource = 0;
  std::string Provider;
  std::string RawModelName;
  float Temperature = 0;
  float TopP = 0;
  std::string ReasoningEffort;
  std::string Verbosity;
  bool UseWebSearch = false;
  std::string WebSearchInstructionDocID;
  bool UseImageGeneration = false;
  std::string ImageGenerationQuality;
  std::string ImageGenerationSize;
  std::string ImageGenerationBackground;
  std::string ImageGenerationOutputFormat;
  std::string ImageGenerationModel;
  std::int32_t ThinkingBudgetTokens = 0;
  std::string ThinkingLevel;

  // Whether these parameters choose the catalogue model `model`: equal model names and, unless
  // the parameters name no provider, equal providers, both compared after "claude-cli" counts
  // as "anthropic" (with "claude-cli/" dropped from an Anthropic model name), "codex-cli" as
  // "openai" and "antigravity-cli" as "google".
  bool SelectsModel(const Model& model) const;
  // Whether web search is offered: `UseWebSearch` with the provider "openai", "claude-cli",
  // "codex-cli" or "antigravity-cli".
  bool WebSearchEnabled() const;

  friend bool operator==(const ModelParams&, const ModelParams&) = default;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("credential_source", s.CredentialSource, json::kOmitEmpty);
    v("provider", s.Provider);
    v("raw_model_name", s.RawModelName);
    v("temperature", s.Temperature);
    v("top_p", s.TopP);
    v("reasoning_effort", s.ReasoningEffort);
    v("verbosity", s.Verbosity);
    v("use_web_search", s.UseWebSearch);
    v("web_search_instruction_document_id", s.WebSearchInstructionDocID, json::kOmitEmpty);
    v("use_image_generation", s.UseImageGeneration);
    v("image_generation_quality", s.ImageGenerationQuality);
    v("image_generation_size", s.ImageGenerationSize);
    v("image_generation_background", s.ImageGenerationBackground);
    v("image_generation_output_format", s.ImageGenerationOutputFormat);
    v("image_generation_model", s.ImageGenerationModel);
    v("thinking_budget_tokens", s.ThinkingBudgetTokens);
    v("thinking_level", s.ThinkingLevel);
  }
};

// Provider settings records, one per provider.

struct OpenAIModelMetadata {
  std::int32_t CredentialSource = 0;
  std::string RawModelName;
  float Temperature = 0;
  float TopP = 0;
  std::string ReasoningEffort;
  std::string Verbosity;
  bool UseWebSearch = false;
  std::string WebSearchInstructionDocID;
  bool UseImageGeneration = false;
  std::string ImageGenerationQuality;
  std::string ImageGenerationSize;
  std::string ImageGenerationBackground;
  std::string ImageGenerationOutputFormat;
  std::string ImageGenerationModel;

  // Provider "codex-cli" on the subscription, else "openai".
  ModelParams GetModelParams() const;
  friend bool operator==(const OpenAIModelMetadata&, const OpenAIModelMetadata&) = default;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("credential_source", s.CredentialSource, json::kOmitEmpty);
    v("raw_model_name", s.RawModelName);
    v("temperature", s.Temperature);
    v("top_p", s.TopP);
    v("reasoning_effort", s.ReasoningEffort);
    v("verbosity", s.Verbosity);
    v("use_web_search", s.UseWebSearch);
    v("web_search_instruction_document_id", s.WebSearchInstructionDocID, json::kOmitEmpty);
    v("use_image_generation", s.UseImageGeneration);
    v("image_generation_quality", s.ImageGenerationQuality);
    v("image_generation_size", s.ImageGenerationSize);
    v("image_generation_background", s.ImageGenerationBackground);
    v("image_generation_output_format", s.ImageGenerationOutputFormat);
    v("image_generation_model", s.ImageGenerationModel);
  }
};

struct AnthropicModelMetadata {
  std::int32_t CredentialSource = 0;
  std::string RawModelName;
  float Temperature = 0;
  float TopP = 0;
  std::int32_t ThinkingBudgetTokens = 0;
  std::string ReasoningEffort;
  bool UseWebSearch = false;
  std::string WebSearchInstructionDocID;

  // Provider "claude-cli" on the subscription, or without a stated source for a model name
  // that starts with "claude-cli/"; else "anthropic".
  ModelParams GetModelParams() const;
  friend bool operator==(const AnthropicModelMetadata&, const AnthropicModelMetadata&) = default;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("credential_source", s.CredentialSource, json::kOmitEmpty);
    v("raw_model_name", s.RawModelName);
    v("temperature", s.Temperature);
    v("top_p", s.TopP);
    v("thinking_budget_tokens", s.ThinkingBudgetTokens);
    v("reasoning_effort", s.ReasoningEffort);
    v("use_web_search", s.UseWebSearch, json::kOmitEmpty);
    v("web_search_instruction_document_id", s.WebSearchInstructionDocID, json::kOmitEmpty);
  }
};

struct GeminiModelMetadata {
  std::int32_t CredentialSource = 0;
  std::string RawModelName;
  float Temperature = 0;
  float TopP = 0;
  std::string ThinkingLevel;
  std::string AspectRatio;
  std::string ImageSize;
  bool UseWebSearch = false;
  std::string WebSearchInstructionDocID;

  // Provider "antigravity-cli" on the subscription, else "google".
  ModelParams GetModelParams() const;
  friend bool operator==(const GeminiModelMetadata&, const GeminiModelMetadata&) = default;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("credential_source", s.CredentialSource, json::kOmitEmpty);
    v("raw_model_name", s.RawModelName);
    v("temperature", s.Temperature);
    v("top_p", s.TopP);
    v("thinking_level", s.ThinkingLevel);
    v("aspect_ratio", s.AspectRatio, json::kOmitEmpty);
    v("image_size", s.ImageSize, json::kOmitEmpty);
    v("use_web_search", s.UseWebSearch, json::kOmitEmpty);
    v("web_search_instruction_document_id", s.WebSearchInstructionDocID, json::kOmitEmpty);
  }
};

// The settings of the providers that take a model name, temperature, top-p and effort.
struct ReasoningModelMetadata {
  std::string RawModelName;
  float Temperature = 0;
  float TopP = 0;
  std::string ReasoningEffort;

  friend bool operator==(const ReasoningModelMetadata&, const ReasoningModelMetadata&) = default;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("raw_model_name", s.RawModelName);
    v("temperature", s.Temperature);
    v("top_p", s.TopP);
    v("reasoning_effort", s.ReasoningEffort);
  }

 protected:
  ModelParams Params(std::string_view provider) const;
};

struct GrokModelMetadata : ReasoningModelMetadata {
  ModelParams GetModelParams() const { return Params(kProviderXAI); }
};
struct GroqModelMetadata : ReasoningModelMetadata {
  ModelParams GetModelParams() const { return Params(kProviderGroq); }
};
struct DeepSeekModelMetadata : ReasoningModelMetadata {
  ModelParams GetModelParams() const { return Params(kProviderDeepSeek); }
};
struct FireworksModelMetadata : ReasoningModelMetadata {
  ModelParams GetModelParams() const { return Params(kProviderFireworks); }
};
struct OpenRouterModelMetadata : ReasoningModelMetadata {
  ModelParams GetModelParams() const { return Params(kProviderOpenRouter); }
};

struct OllamaModelMetadata {
  std::string RawModelName;
  float Temperature = 0;
  float TopP = 0;
  std::int32_t ContextSize = 0;
  std::int32_t MaxOutputTokens = 0;

  // Provider "ollama" with the name, temperature and top-p.
  ModelParams GetModelParams() const;
  friend bool operator==(const OllamaModelMetadata&, const OllamaModelMetadata&) = default;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("raw_model_name", s.RawModelName);
    v("temperature", s.Temperature);
    v("top_p", s.TopP);
    v("context_size", s.ContextSize, json::kOmitEmpty);
    v("max_output_tokens", s.MaxOutputTokens, json::kOmitEmpty);
  }
};

// The nine provider settings references that workflows, steps, output items, voice-input
// transforms and LLM models carry. At most one is set; where one must be picked, the first set
// in this order wins.
struct ModelMetadataRefs {
  Ref<entities::OpenAIModelMetadata> OpenAIMetadata;
  Ref<entities::AnthropicModelMetadata> AnthropicMetadata;
  Ref<entities::GeminiModelMetadata> GeminiMetadata;
  Ref<entities::GrokModelMetadata> GrokMetadata;
  Ref<entities::GroqModelMetadata> GroqMetadata;
  Ref<entities::DeepSeekModelMetadata> DeepSeekMetadata;
  Ref<entities::FireworksModelMetadata> FireworksMetadata;
  Ref<entities::OpenRouterModelMetadata> OpenRouterMetadata;
  Ref<entities::OllamaModelMetadata> OllamaMetadata;

  // The parameters of the first set record, and whether one was set.
  std::pair<ModelParams, bool> FirstModelParams() const;
  // Whether any of the nine is set.
  bool HasModelMetadata() const;

  template <typename Self, typename V>
  static void MetadataFields(Self& s, V& v) {
    v("openai_metadata", s.OpenAIMetadata, json::kOmitEmpty);
    v("anthropic_metadata", s.AnthropicMetadata, json::kOmitEmpty);
    v("gemini_metadata", s.GeminiMetadata, json::kOmitEmpty);
    v("grok_metadata", s.GrokMetadata, json::kOmitEmpty);
    v("groq_metadata", s.GroqMetadata, json::kOmitEmpty);
    v("deepseek_metadata", s.DeepSeekMetadata, json::kOmitEmpty);
    v("fireworks_metadata", s.FireworksMetadata, json::kOmitEmpty);
    v("openrouter_metadata", s.OpenRouterMetadata, json::kOmitEmpty);
    v("ollama_metadata", s.OllamaMetadata, json::kOmitEmpty);
  }
};

// Prices of a catalogue model.

struct ModelPriceRate {
  std::int64_t PriceNanoUSD = 0;  // billionths of a US dollar
  std::int64_t Quantity = 0;      // for this many units

  friend bool operator==(const ModelPriceRate&, const ModelPriceRate&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("price_nano_usd", s.PriceNanoUSD);
    v("quantity", s.Quantity);
  }
};

struct ModelTokenPriceTier {
  std::string Modality;
  std::optional<std::int64_t> MinimumInputTokens;
  std::optional<std::int64_t> MaximumInputTokensExclusive;
  Ref<ModelPriceRate> Input;
  Ref<ModelPriceRate> CachedInput;
  Ref<ModelPriceRate> CacheWrite;
  Ref<ModelPriceRate> Output;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("modality", s.Modality);
    v("minimum_input_tokens", s.MinimumInputTokens, json::kOmitEmpty);
    v("maximum_input_tokens_exclusive", s.MaximumInputTokensExclusive, json::kOmitEmpty);
    v("input", s.Input, json::kOmitEmpty);
    v("cached_input", s.CachedInput, json::kOmitEmpty);
    v("cache_write", s.CacheWrite, json::kOmitEmpty);
    v("output", s.Output, json::kOmitEmpty);
  }
};

struct ModelPriceAttribute {
  std::string Name;
  std::string Value;

  friend bool operator==(const ModelPriceAttribute&, const ModelPriceAttribute&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("value", s.Value);
  }
};

struct ModelMeterPrice {
  std::string SKU;
  std::string Unit;
  Ref<ModelPriceRate> Rate;
  std::vector<ModelPriceAttribute> Attributes;
  bool Estimated = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("sku", s.SKU);
    v("unit", s.Unit);
    v("rate", s.Rate, json::kOmitEmpty);
    v("attributes", s.Attributes, json::kOmitEmpty);
    v("estimated", s.Estimated);
  }
};

struct ModelPricing {
  std::vector<ModelTokenPriceTier> TokenTiers;
  std::vector<ModelMeterPrice> MeterPrices;
  std::string EffectiveAt;
  std::string Source;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("token_tiers", s.TokenTiers, json::kOmitEmpty);
    v("meter_prices", s.MeterPrices, json::kOmitEmpty);
    v("effective_at", s.EffectiveAt, json::kOmitEmpty);
    v("source", s.Source, json::kOmitEmpty);
  }
};

// Parameter ranges of a catalogue model.

struct NumericParameterCapabilities {
  float Minimum = 0;
  float Maximum = 0;
  float Step = 0;
  float DefaultValue = 0;

  friend bool operator==(const NumericParameterCapabilities&,
                         const NumericParameterCapabilities&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("minimum", s.Minimum);
    v("maximum", s.Maximum);
    v("step", s.Step);
    v("default_value", s.DefaultValue);
  }
};

struct IntegerParameterCapabilities {
  std::int32_t Minimum = 0;
  std::int32_t Maximum = 0;
  std::int32_t Step = 0;
  std::int32_t DefaultValue = 0;

  friend bool operator==(const IntegerParameterCapabilities&,
                         const IntegerParameterCapabilities&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("minimum", s.Minimum);
    v("maximum", s.Maximum);
    v("step", s.Step);
    v("default_value", s.DefaultValue);
  }
};

struct StringParameterCapabilities {
  std::vector<std::string> SupportedValues;
  std::string DefaultValue;

  friend bool operator==(const StringParameterCapabilities&,
                         const StringParameterCapabilities&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("supported_values", s.SupportedValues);
    v("default_value", s.DefaultValue);
  }
};

struct ModelCapabilities {
  Ref<NumericParameterCapabilities> Temperature;
  Ref<NumericParameterCapabilities> TopP;
  Ref<StringParameterCapabilities> ReasoningEffort;
  Ref<StringParameterCapabilities> Verbosity;
  Ref<IntegerParameterCapabilities> ThinkingBudgetTokens;
  Ref<StringParameterCapabilities> ThinkingLevel;
  Ref<StringParameterCapabilities> ImageAspectRatio;
  Ref<StringParameterCapabilities> ImageSize;
  Ref<StringParameterCapabilities> ImageGenerationQuality;
  Ref<StringParameterCapabilities> ImageGenerationSize;
  Ref<StringParameterCapabilities> ImageGenerationBackground;
  Ref<StringParameterCapabilities> ImageGenerationOutputFormat;
  bool SupportsWebSearch = false;
  bool SupportsImageGeneration = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("temperature", s.Temperature, json::kOmitEmpty);
    v("top_p", s.TopP, json::kOmitEmpty);
    v("reasoning_effort", s.ReasoningEffort, json::kOmitEmpty);
    v("verbosity", s.Verbosity, json::kOmitEmpty);
    v("thinking_budget_tokens", s.ThinkingBudgetTokens, json::kOmitEmpty);
    v("thinking_level", s.ThinkingLevel, json::kOmitEmpty);
    v("image_aspect_ratio", s.ImageAspectRatio, json::kOmitEmpty);
    v("image_size", s.ImageSize, json::kOmitEmpty);
    v("image_generation_quality", s.ImageGenerationQuality, json::kOmitEmpty);
    v("image_generation_size", s.ImageGenerationSize, json::kOmitEmpty);
    v("image_generation_background", s.ImageGenerationBackground, json::kOmitEmpty);
    v("image_generation_output_format", s.ImageGenerationOutputFormat, json::kOmitEmpty);
    v("supports_web_search", s.SupportsWebSearch);
    v("supports_image_generation", s.SupportsImageGeneration);
  }
};

// An entry of the account's model catalogue.
struct Model {
  std::string MinimumCLIVersion;
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Provider;  // a provider id
  std::string CreatedAt;
  std::string UpdatedAt;
  Ref<ModelPricing> Pricing;
  std::int64_t ContextLimit = 0;
  std::string RawModelName;
  std::string ModelReleaseDate;
  std::vector<std::string> InputModalities;
  std::vector<std::string> ResponseModalities;
  Ref<ModelCapabilities> Capabilities;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("minimum_cli_version", s.MinimumCLIVersion, json::kOmitEmpty);
    v("id", s.ID);
    v("name", s.Name);
    v("description", s.Description);
    v("provider", s.Provider);
    v("created_at", s.CreatedAt);
    v("updated_at", s.UpdatedAt);
    v("pricing", s.Pricing, json::kOmitEmpty);
    v("context_limit", s.ContextLimit);
    v("raw_model_name", s.RawModelName);
    v("model_release_date", s.ModelReleaseDate);
    v("input_modalities", s.InputModalities, json::kOmitEmpty);
    v("response_modalities", s.ResponseModalities, json::kOmitEmpty);
    v("capabilities", s.Capabilities, json::kOmitEmpty);
  }
};

// The model a conversation uses: a catalogue model and one provider's settings (references
// shared, not copied).
struct LLMModel : ModelMetadataRefs {
  Ref<entities::Model> Model;

  // 1. A catalogue model of the provider "claude-cli" without Anthropic settings runs on the
  //    subscription with the catalogue's model name.
  // 2. Otherwise the first settings record present.
  // 3. Without settings, a catalogue model of the provider "ollama" runs on "ollama" with the
  //    catalogue's model name; anything else gives empty parameters.
  ModelParams GetModelParams() const;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("Model", s.Model);
    v("OpenAIMetadata", s.OpenAIMetadata);
    v("AnthropicMetadata", s.AnthropicMetadata);
    v("GeminiMetadata", s.GeminiMetadata);
    v("GrokMetadata", s.GrokMetadata);
    v("GroqMetadata", s.GroqMetadata);
    v("DeepSeekMetadata", s.DeepSeekMetadata);
    v("FireworksMetadata", s.FireworksMetadata);
    v("OpenRouterMetadata", s.OpenRouterMetadata);
    v("OllamaMetadata", s.OllamaMetadata);
  }
};

// Catalogue requests of the admin calls.
struct CreateModelParams {
  std::string Name;
  std::string Description;
  std::string Provider;
  Ref<ModelPricing> Pricing;
  std::string ReleaseDate;
  std::vector<std::string> InputModalities;
  std::vector<std::string> ResponseModalities;
  std::int64_t ContextLimit = 0;
  std::string RawModelName;
  Ref<ModelCapabilities> Capabilities;
};

// Only the values given change.
struct UpdateModelParams {
  std::string ModelID;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> Provider;
  std::optional<std::string> RawModelName;
  Ref<ModelPricing> Pricing;
  std::optional<std::vector<std::string>> InputModalities;
  std::optional<std::vector<std::string>> ResponseModalities;
  std::optional<std::string> ModelReleaseDate;
  std::optional<std::int64_t> ContextLimit;
  Ref<ModelCapabilities> Capabilities;
};

}  // namespace entities
