#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_field.h>
#include <google/protobuf/timestamp.pb.h>

#include "base/error.h"
#include "llm/v1/llm_types.pb.h"
#include "llm/v1/meta_types.pb.h"
#include "models/v1/models_types.pb.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

// Conversion of LLM work and of the model catalogue between the agent's records and the llm.v1
// and models.v1 messages: conversations with their prompt, response, metadata, cost and model,
// chat messages, and catalogue models with pricing, capabilities, modalities and provider
// settings. A null record converts to a null record at every level; lists keep their order.
//
// Text enumerations meet the schema numbers by two rules. Name tables compare the text exactly
// (conversation type, response status, chat format, chat role, response type): an unknown text
// gives 0 and an unknown number "UNSPECIFIED". Prefix rules (cost estimate status, cost unit,
// price modality, price unit) upper-case the text behind the enumeration's prefix and look the
// name up (0 when it is not there); from the schema, the value name loses its prefix and is
// lower-cased, and a number without a name gives its decimal digits.
namespace serializers {

using entities::Ref;

// Holds no state; any instance serves.
class LLMSerializer {
 public:
  // The prompt, the response, the cost and the model, then the other fields. An error of the
  // prompt or model conversion ends it: "failed to convert prompt: %w", "failed to convert
  // model: %w" (neither happens today).
  base::Result<std::optional<llm::v1::LLMConversation>> LLMConversationToProto(
      const entities::LLMConversation* conversation) const;
  base::Result<Ref<entities::LLMConversation>> LLMConversationFromProto(
      const llm::v1::LLMConversation* conversation) const;

  // The system prompt's content, the cache switch and the replacement switch are not carried.
  base::Result<std::optional<llm::v1::LLMPrompt>> LLMPromptToProto(
      const entities::LLMPrompt* prompt) const;
  base::Result<Ref<entities::LLMPrompt>> LLMPromptFromProto(const llm::v1::LLMPrompt* prompt) const;

  // The OpenAI output items travel as a continuation only when there are some.
  std::optional<llm::v1::LLMResponse> LLMResponseToProto(
      const entities::LLMResponse* response) const;
  Ref<entities::LLMResponse> LLMResponseFromProto(const llm::v1::LLMResponse* response) const;

  // An expected-output selection is sent in preference to markdown metadata.
  std::optional<llm::v1::LLMResponseMetadata> LLMResponseMetadataToProto(
      const entities::LLMResponseMetadata* metadata) const;
  Ref<entities::LLMResponseMetadata> LLMResponseMetadataFromProto(
      const llm::v1::LLMResponseMetadata* metadata) const;

  std::optional<llm::v1::LLMCost> LLMCostToProto(const entities::LLMCost* cost) const;
  Ref<entities::LLMCost> LLMCostFromProto(const llm::v1::LLMCost* cost) const;

  // The catalogue model and the first provider settings present (OpenAI, Anthropic, Gemini,
  // Grok, Groq, DeepSeek, Fireworks, OpenRouter, Ollama).
  base::Result<std::optional<llm::v1::LLMModel>> LLMModelToProto(
      const entities::LLMModel* model) const;
  base::Result<Ref<entities::LLMModel>> LLMModelFromProto(const llm::v1::LLMModel* model) const;

  std::optional<models::v1::OpenAIModelMetadata> OpenAIMetadataToProto(
      const entities::OpenAIModelMetadata* metadata) const;
  std::optional<models::v1::AnthropicModelMetadata> AnthropicMetadataToProto(
      const entities::AnthropicModelMetadata* metadata) const;
  std::optional<models::v1::GeminiModelMetadata> GeminiMetadataToProto(
      const entities::GeminiModelMetadata* metadata) const;
  std::optional<models::v1::GrokModelMetadata> GrokMetadataToProto(
      const entities::GrokModelMetadata* metadata) const;
  std::optional<models::v1::GroqModelMetadata> GroqMetadataToProto(
      const entities::GroqModelMetadata* metadata) const;
  std::optional<models::v1::DeepSeekModelMetadata> DeepSeekMetadataToProto(
      const entities::DeepSeekModelMetadata* metadata) const;
  std::optional<models::v1::FireworksModelMetadata> FireworksMetadataToProto(
      const entities::FireworksModelMetadata* metadata) const;
  std::optional<models::v1::OpenRouterModelMetadata> OpenRouterMetadataToProto(
      const entities::OpenRouterModelMetadata* metadata) const;
  std::optional<models::v1::OllamaModelMetadata> OllamaMetadataToProto(
      const entities::OllamaModelMetadata* metadata) const;

  Ref<entities::OpenAIModelMetadata> OpenAIMetadataFromProto(
      const models::v1::OpenAIModelMetadata* metadata) const;
  Ref<entities::AnthropicModelMetadata> AnthropicMetadataFromProto(
      const models::v1::AnthropicModelMetadata* metadata) const;
  Ref<entities::GeminiModelMetadata> GeminiMetadataFromProto(
      const models::v1::GeminiModelMetadata* metadata) const;
  Ref<entities::GrokModelMetadata> GrokMetadataFromProto(
      const models::v1::GrokModelMetadata* metadata) const;
  Ref<entities::GroqModelMetadata> GroqMetadataFromProto(
      const models::v1::GroqModelMetadata* metadata) const;
  Ref<entities::DeepSeekModelMetadata> DeepSeekMetadataFromProto(
      const models::v1::DeepSeekModelMetadata* metadata) const;
  Ref<entities::FireworksModelMetadata> FireworksMetadataFromProto(
      const models::v1::FireworksModelMetadata* metadata) const;
  Ref<entities::OpenRouterModelMetadata> OpenRouterMetadataFromProto(
      const models::v1::OpenRouterModelMetadata* metadata) const;
  Ref<entities::OllamaModelMetadata> OllamaMetadataFromProto(
      const models::v1::OllamaModelMetadata* metadata) const;

  // `created_at` only for a time that is not the zero time; an absent one reads as the zero
  // time. The sealing fields are left to the context client.
  std::optional<llm::v1::LLMChatMessage> LLMChatMessageToProto(
      const entities::LLMChatMessage* message) const;
  Ref<entities::LLMChatMessage> LLMChatMessageFromProto(
      const llm::v1::LLMChatMessage* message) const;

  // The model type and the supported credential sources are neither written nor read.
  std::optional<models::v1::Model> ModelToProto(const entities::Model* model) const;
  Ref<entities::Model> ModelFromProto(const models::v1::Model* model) const;

  std::optional<models::v1::ModelPricing> ModelPricingToProto(
      const entities::ModelPricing* pricing) const;
  std::optional<models::v1::ModelCapabilities> ModelCapabilitiesToProto(
      const entities::ModelCapabilities* capabilities) const;

  // The provider of a provider id, compared exactly: "openai" and "codex-cli" are OpenAI,
  // "google" and "antigravity-cli" Google, "claude-cli" Claude CLI; any other text 0.
  models::v1::ModelProvider ProviderFromString(std::string_view provider) const;
  std::vector<models::v1::ModelInputModality> ModelInputModalitiesFromStrings(
      const std::vector<std::string>& modalities) const;
  std::vector<models::v1::ModelResponseModality> ModelResponseModalitiesFromStrings(
      const std::vector<std::string>& modalities) const;
};

// The provider id of a catalogue provider: "openai" ... "claude-cli"; empty for 0, 6 and
// unknown numbers.
std::string ProviderToString(int provider);

// Prefix rule of the cost estimate status.
std::string LLMCostEstimateStatusFromProto(int status);

Ref<entities::ModelPricing> ModelPricingFromProto(const models::v1::ModelPricing* pricing);
Ref<entities::ModelCapabilities> ModelCapabilitiesFromProto(
    const models::v1::ModelCapabilities* capabilities);

// Trimmed and upper-cased: "TEXT", "IMAGE", "VOICE"; any other text adds nothing.
std::vector<models::v1::ModelInputModality> ModelInputModalitiesFromStrings(
    const std::vector<std::string>& modalities);
// Trimmed and upper-cased: "TEXT", "IMAGE", "VOICE" or their full value names; any other text
// adds nothing.
std::vector<models::v1::ModelResponseModality> ModelResponseModalitiesFromStrings(
    const std::vector<std::string>& modalities);
models::v1::ModelResponseModality ModelResponseModalityFromString(std::string_view modality);
// 1 "TEXT", 2 "IMAGE", 3 "VOICE"; other numbers add nothing.
std::vector<std::string> ModalitiesToStrings(
    const google::protobuf::RepeatedField<int>& modalities);

// 0 gives an absent timestamp, any other value that many seconds; an absent timestamp gives 0
// and a present one its whole seconds.
std::optional<google::protobuf::Timestamp> TimestampFromInt64(std::int64_t seconds);
std::int64_t TimestampToInt64(const google::protobuf::Timestamp* timestamp);

}  // namespace serializers
