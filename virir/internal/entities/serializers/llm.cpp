#include "virir/internal/entities/serializers/llm.h"

#include "base/text.h"
#include "schemas/rules/llm/enum_names.h"
#include "schemas/rules/pricing/provider_id.h"
#include "virir/internal/entities/serializers/content.h"

namespace serializers {
namespace {

using google::protobuf::EnumDescriptor;

// The prefix rule towards the schema: the upper-cased text behind `prefix`, looked up among the
// value names; 0 when it is not one.
int PrefixRuleValue(const EnumDescriptor* descriptor, std::string_view prefix,
                    std::string_view text) {
  const google::protobuf::EnumValueDescriptor* value =
      descriptor->FindValueByName(std::string(prefix) + base::AsciiUpper(text));
  return value == nullptr ? 0 : value->number();
}

// The prefix rule from the schema: the value name without `prefix`, lower-cased; the decimal
// digits of a number without a name.
std::string PrefixRuleName(const EnumDescriptor* descriptor, std::string_view prefix, int number) {
  const google::protobuf::EnumValueDescriptor* value = descriptor->FindValueByNumber(number);
  if (value == nullptr) return std::to_string(number);
  std::string_view name = value->name();
  if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  return base::AsciiLower(name);
}

constexpr std::string_view kPriceModalityPrefix = "MODEL_PRICE_MODALITY_";
constexpr std::string_view kPriceUnitPrefix = "MODEL_PRICE_UNIT_";

std::optional<models::v1::ModelPriceRate> RateToProto(const entities::ModelPriceRate* rate) {
  if (rate == nullptr) return std::nullopt;
  models::v1::ModelPriceRate message;
  message.set_price_nano_usd(rate->PriceNanoUSD);
  message.set_quantity(rate->Quantity);
  return message;
}

Ref<entities::ModelPriceRate> RateFromProto(bool has, const models::v1::ModelPriceRate& rate) {
  if (!has) return nullptr;
  auto entity = std::make_shared<entities::ModelPriceRate>();
  entity->PriceNanoUSD = rate.price_nano_usd();
  entity->Quantity = rate.quantity();
  return entity;
}

std::optional<models::v1::ModelNumericParameterCapabilities> NumericToProto(
    const entities::NumericParameterCapabilities* range) {
  if (range == nullptr) return std::nullopt;
  models::v1::ModelNumericParameterCapabilities message;
  message.set_minimum(range->Minimum);
  message.set_maximum(range->Maximum);
  message.set_step(range->Step);
  message.set_default_value(range->DefaultValue);
  return message;
}

Ref<entities::NumericParameterCapabilities> NumericFromProto(
    bool has, const models::v1::ModelNumericParameterCapabilities& range) {
  if (!has) return nullptr;
  auto entity = std::make_shared<entities::NumericParameterCapabilities>();
  entity->Minimum = range.minimum();
  entity->Maximum = range.maximum();
  entity->Step = range.step();
  entity->DefaultValue = range.default_value();
  return entity;
}

std::optional<models::v1::ModelIntegerParameterCapabilities> IntegerToProto(
    const entities::IntegerParameterCapabilities* range) {
  if (range == nullptr) return std::nullopt;
  models::v1::ModelIntegerParameterCapabilities message;
  message.set_minimum(range->Minimum);
  message.set_maximum(range->Maximum);
  message.set_step(range->Step);
  message.set_default_value(range->DefaultValue);
  return message;
}

Ref<entities::IntegerParameterCapabilities> IntegerFromProto(
    bool has, const models::v1::ModelIntegerParameterCapabilities& range) {
  if (!has) return nullptr;
  auto entity = std::make_shared<entities::IntegerParameterCapabilities>();
  entity->Minimum = range.minimum();
  entity->Maximum = range.maximum();
  entity->Step = range.step();
  entity->DefaultValue = range.default_value();
  return entity;
}

std::optional<models::v1::ModelStringParameterCapabilities> StringsToProto(
    const entities::StringParameterCapabilities* range) {
  if (range == nullptr) return std::nullopt;
  models::v1::ModelStringParameterCapabilities message;
  for (const std::string& value : range->SupportedValues) message.add_supported_values(value);
  message.set_default_value(range->DefaultValue);
  return message;
}

Ref<entities::StringParameterCapabilities> StringsFromProto(
    bool has, const models::v1::ModelStringParameterCapabilities& range) {
  if (!has) return nullptr;
  auto entity = std::make_shared<entities::StringParameterCapabilities>();
  entity->SupportedValues.assign(range.supported_values().begin(), range.supported_values().end());
  entity->DefaultValue = range.default_value();
  return entity;
}

// The reasoning-style records share their copy rules.
template <typename Message>
Message ReasoningToProto(const entities::ReasoningModelMetadata& metadata) {
  Message message;
  message.set_raw_model_name(metadata.RawModelName);
  message.set_temperature(metadata.Temperature);
  message.set_top_p(metadata.TopP);
  message.set_reasoning_effort(metadata.ReasoningEffort);
  return message;
}

template <typename Entity, typename Message>
Ref<Entity> ReasoningFromProto(const Message* message) {
  if (message == nullptr) return nullptr;
  auto entity = std::make_shared<Entity>();
  entity->RawModelName = message->raw_model_name();
  entity->Temperature = message->temperature();
  entity->TopP = message->top_p();
  entity->ReasoningEffort = message->reasoning_effort();
  return entity;
}

}  // namespace

std::string ProviderToString(int provider) {
  return std::string(rules::pricing::AgentProviderId(provider));
}

std::string LLMCostEstimateStatusFromProto(int status) {
  return rules::llm::CostEstimateStatusName(status);
}

std::optional<google::protobuf::Timestamp> TimestampFromInt64(std::int64_t seconds) {
  if (seconds == 0) return std::nullopt;
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(seconds);
  return timestamp;
}

std::int64_t TimestampToInt64(const google::protobuf::Timestamp* timestamp) {
  return timestamp == nullptr ? 0 : timestamp->seconds();
}

std::vector<models::v1::ModelInputModality> ModelInputModalitiesFromStrings(
    const std::vector<std::string>& modalities) {
  std::vector<models::v1::ModelInputModality> out;
  for (const std::string& modality : modalities) {
    const std::string name = base::AsciiUpper(base::TrimSpace(modality));
    if (name == "TEXT") out.push_back(models::v1::MODEL_INPUT_MODALITY_TEXT);
    if (name == "IMAGE") out.push_back(models::v1::MODEL_INPUT_MODALITY_IMAGE);
    if (name == "VOICE") out.push_back(models::v1::MODEL_INPUT_MODALITY_VOICE);
  }
  return out;
}

models::v1::ModelResponseModality ModelResponseModalityFromString(std::string_view modality) {
  const std::string name = base::AsciiUpper(base::TrimSpace(modality));
  if (name == "TEXT" || name == "MODEL_RESPONSE_MODALITY_TEXT") {
    return models::v1::MODEL_RESPONSE_MODALITY_TEXT;
  }
  if (name == "IMAGE" || name == "MODEL_RESPONSE_MODALITY_IMAGE") {
    return models::v1::MODEL_RESPONSE_MODALITY_IMAGE;
  }
  if (name == "VOICE" || name == "MODEL_RESPONSE_MODALITY_VOICE") {
    return models::v1::MODEL_RESPONSE_MODALITY_VOICE;
  }
  return models::v1::MODEL_RESPONSE_MODALITY_UNSPECIFIED;
}

std::vector<models::v1::ModelResponseModality> ModelResponseModalitiesFromStrings(
    const std::vector<std::string>& modalities) {
  std::vector<models::v1::ModelResponseModality> out;
  for (const std::string& modality : modalities) {
    const models::v1::ModelResponseModality value = ModelResponseModalityFromString(modality);
    if (value != models::v1::MODEL_RESPONSE_MODALITY_UNSPECIFIED) out.push_back(value);
  }
  return out;
}

std::vector<std::string> ModalitiesToStrings(
    const google::protobuf::RepeatedField<int>& modalities) {
  std::vector<std::string> out;
  for (const int modality : modalities) {
    if (modality == 1) out.emplace_back("TEXT");
    if (modality == 2) out.emplace_back("IMAGE");
    if (modality == 3) out.emplace_back("VOICE");
  }
  return out;
}

Ref<entities::ModelPricing> ModelPricingFromProto(const models::v1::ModelPricing* pricing) {
  if (pricing == nullptr) return nullptr;
  auto entity = std::make_shared<entities::ModelPricing>();
  const EnumDescriptor* modalities = models::v1::ModelPriceModality_descriptor();
  const EnumDescriptor* units = models::v1::ModelPriceUnit_descriptor();
  for (const models::v1::ModelTokenPriceTier& tier : pricing->token_tiers()) {
    entities::ModelTokenPriceTier& added = entity->TokenTiers.emplace_back();
    added.Modality = PrefixRuleName(modalities, kPriceModalityPrefix, tier.modality());
    if (tier.has_minimum_input_tokens()) added.MinimumInputTokens = tier.minimum_input_tokens();
    if (tier.has_maximum_input_tokens_exclusive()) {
      added.MaximumInputTokensExclusive = tier.maximum_input_tokens_exclusive();
    }
    added.Input = RateFromProto(tier.has_input(), tier.input());
    added.CachedInput = RateFromProto(tier.has_cached_input(), tier.cached_input());
    added.CacheWrite = RateFromProto(tier.has_cache_write(), tier.cache_write());
    added.Output = RateFromProto(tier.has_output(), tier.output());
  }
  for (const models::v1::ModelMeterPrice& price : pricing->meter_prices()) {
    entities::ModelMeterPrice& added = entity->MeterPrices.emplace_back();
    added.SKU = price.sku();
    added.Unit = PrefixRuleName(units, kPriceUnitPrefix, price.unit());
    added.Rate = RateFromProto(price.has_rate(), price.rate());
    for (const models::v1::ModelPriceAttribute& attribute : price.attributes()) {
      added.Attributes.push_back(
          entities::ModelPriceAttribute{attribute.name(), attribute.value()});
    }
    added.Estimated = price.estimated();
  }
  entity->EffectiveAt = pricing->effective_at();
  entity->Source = pricing->source();
  return entity;
}

Ref<entities::ModelCapabilities> ModelCapabilitiesFromProto(
    const models::v1::ModelCapabilities* capabilities) {
  if (capabilities == nullptr) return nullptr;
  const models::v1::ModelCapabilities& c = *capabilities;
  auto entity = std::make_shared<entities::ModelCapabilities>();
  entity->Temperature = NumericFromProto(c.has_temperature(), c.temperature());
  entity->TopP = NumericFromProto(c.has_top_p(), c.top_p());
  entity->ReasoningEffort = StringsFromProto(c.has_reasoning_effort(), c.reasoning_effort());
  entity->Verbosity = StringsFromProto(c.has_verbosity(), c.verbosity());
  entity->ThinkingBudgetTokens =
      IntegerFromProto(c.has_thinking_budget_tokens(), c.thinking_budget_tokens());
  entity->ThinkingLevel = StringsFromProto(c.has_thinking_level(), c.thinking_level());
  entity->ImageAspectRatio = StringsFromProto(c.has_image_aspect_ratio(), c.image_aspect_ratio());
  entity->ImageSize = StringsFromProto(c.has_image_size(), c.image_size());
  entity->ImageGenerationQuality =
      StringsFromProto(c.has_image_generation_quality(), c.image_generation_quality());
  entity->ImageGenerationSize =
      StringsFromProto(c.has_image_generation_size(), c.image_generation_size());
  entity->ImageGenerationBackground =
      StringsFromProto(c.has_image_generation_background(), c.image_generation_background());
  entity->ImageGenerationOutputFormat =
      StringsFromProto(c.has_image_generation_output_format(), c.image_generation_output_format());
  entity->SupportsWebSearch = c.supports_web_search();
  entity->SupportsImageGeneration = c.supports_image_generation();
  return entity;
}

// Conversation.

base::Result<std::optional<llm::v1::LLMConversation>> LLMSerializer::LLMConversationToProto(
    const entities::LLMConversation* conversation) const {
  if (conversation == nullptr) return std::optional<llm::v1::LLMConversation>();
  llm::v1::LLMConversation message;
  auto prompt = LLMPromptToProto(conversation->Prompt.get());
  if (!prompt) return base::Wrap(prompt, "failed to convert prompt");
  if (auto converted = *std::move(prompt)) *message.mutable_prompt() = *std::move(converted);
  if (auto converted = LLMResponseToProto(conversation->Response.get()))
    *message.mutable_response() = *std::move(converted);
  if (auto converted = LLMCostToProto(conversation->Cost.get()))
    *message.mutable_cost() = *std::move(converted);
  auto model = LLMModelToProto(conversation->Model.get());
  if (!model) return base::Wrap(model, "failed to convert model");
  if (auto converted = *std::move(model)) *message.mutable_model() = *std::move(converted);
  message.set_id(conversation->ID);
  message.set_type(rules::llm::ConversationTypeFromName(conversation->Type));
  if (auto created = TimestampFromInt64(conversation->CreatedAt)) {
    *message.mutable_created_at() = *created;
  }
  if (auto updated = TimestampFromInt64(conversation->UpdatedAt)) {
    *message.mutable_updated_at() = *updated;
  }
  message.set_status(rules::llm::ResponseStatusFromName(conversation->Status));
  message.set_error_message(conversation->ErrorMessage);
  return message;
}

base::Result<Ref<entities::LLMConversation>> LLMSerializer::LLMConversationFromProto(
    const llm::v1::LLMConversation* conversation) const {
  if (conversation == nullptr) return Ref<entities::LLMConversation>();
  const llm::v1::LLMConversation& c = *conversation;
  auto entity = std::make_shared<entities::LLMConversation>();
  auto prompt = LLMPromptFromProto(Present(c.has_prompt(), c.prompt()));
  if (!prompt) return base::Wrap(prompt, "failed to convert prompt");
  entity->Prompt = *std::move(prompt);
  entity->Response = LLMResponseFromProto(Present(c.has_response(), c.response()));
  entity->Cost = LLMCostFromProto(Present(c.has_cost(), c.cost()));
  auto model = LLMModelFromProto(Present(c.has_model(), c.model()));
  if (!model) return base::Wrap(model, "failed to convert model");
  entity->Model = *std::move(model);
  entity->ID = c.id();
  entity->Type = std::string(rules::llm::ConversationTypeName(c.type()));
  entity->CreatedAt = TimestampToInt64(Present(c.has_created_at(), c.created_at()));
  entity->UpdatedAt = TimestampToInt64(Present(c.has_updated_at(), c.updated_at()));
  entity->Status = std::string(rules::llm::ResponseStatusName(c.status()));
  entity->ErrorMessage = c.error_message();
  return entity;
}

base::Result<std::optional<llm::v1::LLMPrompt>> LLMSerializer::LLMPromptToProto(
    const entities::LLMPrompt* prompt) const {
  if (prompt == nullptr) return std::optional<llm::v1::LLMPrompt>();
  llm::v1::LLMPrompt message;
  message.set_system_prompt_document_id(prompt->SystemPromptDocumentID);
  message.set_prompt(prompt->Prompt);
  message.set_format_type(rules::llm::ChatFormatFromName(prompt->FormatType));
  message.set_language(prompt->Language);
  message.set_previous_messages_count(prompt->PreviousMessagesCount);
  if (auto converted = MultimodalContentToProto(prompt->MultimodalContent.get()))
    *message.mutable_multimodal_content() = *std::move(converted);
  return message;
}

base::Result<Ref<entities::LLMPrompt>> LLMSerializer::LLMPromptFromProto(
    const llm::v1::LLMPrompt* prompt) const {
  if (prompt == nullptr) return Ref<entities::LLMPrompt>();
  auto entity = std::make_shared<entities::LLMPrompt>();
  entity->SystemPromptDocumentID = prompt->system_prompt_document_id();
  entity->Prompt = prompt->prompt();
  entity->FormatType = std::string(rules::llm::ChatFormatName(prompt->format_type()));
  entity->Language = prompt->language();
  entity->PreviousMessagesCount = prompt->previous_messages_count();
  entity->MultimodalContent = MultimodalContentFromProto(
      Present(prompt->has_multimodal_content(), prompt->multimodal_content()));
  return entity;
}

std::optional<llm::v1::LLMResponse> LLMSerializer::LLMResponseToProto(
    const entities::LLMResponse* response) const {
  if (response == nullptr) return std::nullopt;
  llm::v1::LLMResponse message;
  if (auto converted = RenderSourceToProto(response->DisplaySource.get()))
    *message.mutable_display_source() = *std::move(converted);
  message.set_response(response->Response);
  message.set_thinking(response->Thinking);
  for (const entities::Citation& citation : response->Citations) {
    llm::v1::Citation* added = message.add_citations();
    added->set_url(citation.URL);
    added->set_title(citation.Title);
    added->set_start_index(citation.StartIndex);
    added->set_end_index(citation.EndIndex);
  }
  if (auto converted = LLMResponseMetadataToProto(response->Metadata.get()))
    *message.mutable_metadata() = *std::move(converted);
  message.set_format_type(rules::llm::ChatFormatFromName(response->FormatType));
  message.set_language(response->Language);
  if (auto converted = MultimodalContentToProto(response->MultimodalContent.get()))
    *message.mutable_multimodal_content() = *std::move(converted);
  if (!response->OpenAIOutputItems.empty()) {
    llm::v1::OpenAIContinuation* openai = message.mutable_provider_continuation()->mutable_openai();
    openai->set_model(response->OpenAIModel);
    for (const std::string& item : response->OpenAIOutputItems) openai->add_output_items(item);
  }
  return message;
}

Ref<entities::LLMResponse> LLMSerializer::LLMResponseFromProto(
    const llm::v1::LLMResponse* response) const {
  if (response == nullptr) return nullptr;
  const llm::v1::LLMResponse& r = *response;
  auto entity = std::make_shared<entities::LLMResponse>();
  entity->DisplaySource =
      RenderSourceFromProto(Present(r.has_display_source(), r.display_source()));
  entity->Response = r.response();
  entity->Thinking = r.thinking();
  for (const llm::v1::Citation& citation : r.citations()) {
    entity->Citations.push_back(entities::Citation{citation.url(), citation.title(),
                                                   citation.start_index(), citation.end_index()});
  }
  entity->Metadata = LLMResponseMetadataFromProto(Present(r.has_metadata(), r.metadata()));
  entity->FormatType = std::string(rules::llm::ChatFormatName(r.format_type()));
  entity->Language = r.language();
  entity->MultimodalContent =
      MultimodalContentFromProto(Present(r.has_multimodal_content(), r.multimodal_content()));
  if (r.has_provider_continuation() && r.provider_continuation().has_openai()) {
    const llm::v1::OpenAIContinuation& openai = r.provider_continuation().openai();
    entity->OpenAIModel = openai.model();
    entity->OpenAIOutputItems.assign(openai.output_items().begin(), openai.output_items().end());
  }
  return entity;
}

std::optional<llm::v1::LLMResponseMetadata> LLMSerializer::LLMResponseMetadataToProto(
    const entities::LLMResponseMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  llm::v1::LLMResponseMetadata message;
  message.set_response_type(rules::llm::ResponseTypeFromName(metadata->ResponseType));
  if (metadata->ExpectedOutputSelectionMetadata) {
    message.mutable_expected_output_selection_metadata()->set_expected_output_id(
        metadata->ExpectedOutputSelectionMetadata->SelectedExpectedOutputID);
  } else if (metadata->MarkdownMetadata) {
    llm::v1::MarkdownMetadata* markdown = message.mutable_markdown_metadata();
    if (auto converted = RenderSourceToProto(metadata->MarkdownMetadata->ShortDisplaySource.get()))
      *markdown->mutable_short_display_source() = *std::move(converted);
  }
  return message;
}

Ref<entities::LLMResponseMetadata> LLMSerializer::LLMResponseMetadataFromProto(
    const llm::v1::LLMResponseMetadata* metadata) const {
  if (metadata == nullptr) return nullptr;
  auto entity = std::make_shared<entities::LLMResponseMetadata>();
  entity->ResponseType = std::string(rules::llm::ResponseTypeName(metadata->response_type()));
  if (metadata->has_expected_output_selection_metadata()) {
    entity->ExpectedOutputSelectionMetadata =
        std::make_shared<entities::ExpectedOutputSelectionMetadata>();
    entity->ExpectedOutputSelectionMetadata->SelectedExpectedOutputID =
        metadata->expected_output_selection_metadata().expected_output_id();
  } else if (metadata->has_markdown_metadata()) {
    const llm::v1::MarkdownMetadata& markdown = metadata->markdown_metadata();
    entity->MarkdownMetadata = std::make_shared<entities::MarkdownMetadata>();
    entity->MarkdownMetadata->ShortDisplaySource = RenderSourceFromProto(
        Present(markdown.has_short_display_source(), markdown.short_display_source()));
  }
  return entity;
}

std::optional<llm::v1::LLMCost> LLMSerializer::LLMCostToProto(const entities::LLMCost* cost) const {
  if (cost == nullptr) return std::nullopt;
  llm::v1::LLMCost message;
  message.set_input_tokens(cost->InputTokens);
  message.set_output_tokens(cost->OutputTokens);
  message.set_input_cost_usd(cost->InputCostUSD);
  message.set_output_cost_usd(cost->OutputCostUSD);
  message.set_total_cost_usd(cost->TotalCostUSD);
  message.set_cache_creation_input_tokens(cost->CacheCreationInputTokens);
  message.set_cache_read_input_tokens(cost->CacheReadInputTokens);
  message.set_cache_creation_input_cost_usd(cost->CacheCreationInputCostUSD);
  message.set_cache_read_input_cost_usd(cost->CacheReadInputCostUSD);
  for (const entities::LLMCostLineItem& item : cost->LineItems) {
    llm::v1::LLMCostLineItem* added = message.add_line_items();
    added->set_sku(item.SKU);
    added->set_description(item.Description);
    added->set_quantity(item.Quantity);
    added->set_unit(rules::llm::CostUnitFromName(item.Unit));
    if (item.CostNanoUSD) added->set_cost_nano_usd(*item.CostNanoUSD);
    added->set_estimate_status(rules::llm::CostEstimateStatusFromName(item.EstimateStatus));
    added->set_billing_model(item.BillingModel);
  }
  message.set_estimate_status(rules::llm::CostEstimateStatusFromName(cost->EstimateStatus));
  return message;
}

Ref<entities::LLMCost> LLMSerializer::LLMCostFromProto(const llm::v1::LLMCost* cost) const {
  if (cost == nullptr) return nullptr;
  auto entity = std::make_shared<entities::LLMCost>();
  entity->InputTokens = cost->input_tokens();
  entity->OutputTokens = cost->output_tokens();
  entity->InputCostUSD = cost->input_cost_usd();
  entity->OutputCostUSD = cost->output_cost_usd();
  entity->TotalCostUSD = cost->total_cost_usd();
  entity->CacheCreationInputTokens = cost->cache_creation_input_tokens();
  entity->CacheReadInputTokens = cost->cache_read_input_tokens();
  entity->CacheCreationInputCostUSD = cost->cache_creation_input_cost_usd();
  entity->CacheReadInputCostUSD = cost->cache_read_input_cost_usd();
  for (const llm::v1::LLMCostLineItem& item : cost->line_items()) {
    entities::LLMCostLineItem& added = entity->LineItems.emplace_back();
    added.SKU = item.sku();
    added.Description = item.description();
    added.Quantity = item.quantity();
    added.Unit = rules::llm::CostUnitName(item.unit());
    if (item.has_cost_nano_usd()) added.CostNanoUSD = item.cost_nano_usd();
    added.EstimateStatus = LLMCostEstimateStatusFromProto(item.estimate_status());
    added.BillingModel = item.billing_model();
  }
  entity->EstimateStatus = LLMCostEstimateStatusFromProto(cost->estimate_status());
  return entity;
}

// Model and provider settings.

base::Result<std::optional<llm::v1::LLMModel>> LLMSerializer::LLMModelToProto(
    const entities::LLMModel* model) const {
  if (model == nullptr) return std::optional<llm::v1::LLMModel>();
  llm::v1::LLMModel message;
  if (auto converted = ModelToProto(model->Model.get()))
    *message.mutable_model() = *std::move(converted);
  if (model->OpenAIMetadata) {
    *message.mutable_openai_metadata() = *OpenAIMetadataToProto(model->OpenAIMetadata.get());
  } else if (model->AnthropicMetadata) {
    *message.mutable_anthropic_metadata() =
        *AnthropicMetadataToProto(model->AnthropicMetadata.get());
  } else if (model->GeminiMetadata) {
    *message.mutable_gemini_metadata() = *GeminiMetadataToProto(model->GeminiMetadata.get());
  } else if (model->GrokMetadata) {
    *message.mutable_grok_metadata() = *GrokMetadataToProto(model->GrokMetadata.get());
  } else if (model->GroqMetadata) {
    *message.mutable_groq_metadata() = *GroqMetadataToProto(model->GroqMetadata.get());
  } else if (model->DeepSeekMetadata) {
    *message.mutable_deepseek_metadata() = *DeepSeekMetadataToProto(model->DeepSeekMetadata.get());
  } else if (model->FireworksMetadata) {
    *message.mutable_fireworks_metadata() =
        *FireworksMetadataToProto(model->FireworksMetadata.get());
  } else if (model->OpenRouterMetadata) {
    *message.mutable_openrouter_metadata() =
        *OpenRouterMetadataToProto(model->OpenRouterMetadata.get());
  } else if (model->OllamaMetadata) {
    *message.mutable_ollama_metadata() = *OllamaMetadataToProto(model->OllamaMetadata.get());
  }
  return message;
}

base::Result<Ref<entities::LLMModel>> LLMSerializer::LLMModelFromProto(
    const llm::v1::LLMModel* model) const {
  if (model == nullptr) return Ref<entities::LLMModel>();
  auto entity = std::make_shared<entities::LLMModel>();
  entity->Model = ModelFromProto(Present(model->has_model(), model->model()));
  switch (model->metadata_case()) {
    case llm::v1::LLMModel::kOpenaiMetadata:
      entity->OpenAIMetadata = OpenAIMetadataFromProto(&model->openai_metadata());
      break;
    case llm::v1::LLMModel::kAnthropicMetadata:
      entity->AnthropicMetadata = AnthropicMetadataFromProto(&model->anthropic_metadata());
      break;
    case llm::v1::LLMModel::kGeminiMetadata:
      entity->GeminiMetadata = GeminiMetadataFromProto(&model->gemini_metadata());
      break;
    case llm::v1::LLMModel::kGrokMetadata:
      entity->GrokMetadata = GrokMetadataFromProto(&model->grok_metadata());
      break;
    case llm::v1::LLMModel::kGroqMetadata:
      entity->GroqMetadata = GroqMetadataFromProto(&model->groq_metadata());
      break;
    case llm::v1::LLMModel::kDeepseekMetadata:
      entity->DeepSeekMetadata = DeepSeekMetadataFromProto(&model->deepseek_metadata());
      break;
    case llm::v1::LLMModel::kFireworksMetadata:
      entity->FireworksMetadata = FireworksMetadataFromProto(&model->fireworks_metadata());
      break;
    case llm::v1::LLMModel::kOpenrouterMetadata:
      entity->OpenRouterMetadata = OpenRouterMetadataFromProto(&model->openrouter_metadata());
      break;
    case llm::v1::LLMModel::kOllamaMetadata:
      entity->OllamaMetadata = OllamaMetadataFromProto(&model->ollama_metadata());
      break;
    default:
      break;
  }
  return entity;
}

std::optional<models::v1::OpenAIModelMetadata> LLMSerializer::OpenAIMetadataToProto(
    const entities::OpenAIModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  models::v1::OpenAIModelMetadata message;
  message.set_credential_source(
      static_cast<models::v1::ModelCredentialSource>(metadata->CredentialSource));
  message.set_raw_model_name(metadata->RawModelName);
  message.set_temperature(metadata->Temperature);
  message.set_top_p(metadata->TopP);
  message.set_reasoning_effort(metadata->ReasoningEffort);
  message.set_verbosity(metadata->Verbosity);
  message.set_use_web_search(metadata->UseWebSearch);
  message.set_web_search_instruction_document_id(metadata->WebSearchInstructionDocID);
  message.set_use_image_generation(metadata->UseImageGeneration);
  message.set_image_generation_quality(metadata->ImageGenerationQuality);
  message.set_image_generation_size(metadata->ImageGenerationSize);
  message.set_image_generation_background(metadata->ImageGenerationBackground);
  message.set_image_generation_output_format(metadata->ImageGenerationOutputFormat);
  message.set_image_generation_model(metadata->ImageGenerationModel);
  return message;
}

std::optional<models::v1::AnthropicModelMetadata> LLMSerializer::AnthropicMetadataToProto(
    const entities::AnthropicModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  models::v1::AnthropicModelMetadata message;
  message.set_credential_source(
      static_cast<models::v1::ModelCredentialSource>(metadata->CredentialSource));
  message.set_raw_model_name(metadata->RawModelName);
  message.set_temperature(metadata->Temperature);
  message.set_top_p(metadata->TopP);
  message.set_thinking_budget_tokens(metadata->ThinkingBudgetTokens);
  message.set_reasoning_effort(metadata->ReasoningEffort);
  message.set_use_web_search(metadata->UseWebSearch);
  message.set_web_search_instruction_document_id(metadata->WebSearchInstructionDocID);
  return message;
}

std::optional<models::v1::GeminiModelMetadata> LLMSerializer::GeminiMetadataToProto(
    const entities::GeminiModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  models::v1::GeminiModelMetadata message;
  message.set_credential_source(
      static_cast<models::v1::ModelCredentialSource>(metadata->CredentialSource));
  message.set_raw_model_name(metadata->RawModelName);
  message.set_temperature(metadata->Temperature);
  message.set_top_p(metadata->TopP);
  message.set_thinking_level(metadata->ThinkingLevel);
  message.set_aspect_ratio(metadata->AspectRatio);
  message.set_image_size(metadata->ImageSize);
  message.set_use_web_search(metadata->UseWebSearch);
  message.set_web_search_instruction_document_id(metadata->WebSearchInstructionDocID);
  return message;
}

std::optional<models::v1::GrokModelMetadata> LLMSerializer::GrokMetadataToProto(
    const entities::GrokModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  return ReasoningToProto<models::v1::GrokModelMetadata>(*metadata);
}

std::optional<models::v1::GroqModelMetadata> LLMSerializer::GroqMetadataToProto(
    const entities::GroqModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  return ReasoningToProto<models::v1::GroqModelMetadata>(*metadata);
}

std::optional<models::v1::DeepSeekModelMetadata> LLMSerializer::DeepSeekMetadataToProto(
    const entities::DeepSeekModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  return ReasoningToProto<models::v1::DeepSeekModelMetadata>(*metadata);
}

std::optional<models::v1::FireworksModelMetadata> LLMSerializer::FireworksMetadataToProto(
    const entities::FireworksModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  return ReasoningToProto<models::v1::FireworksModelMetadata>(*metadata);
}

std::optional<models::v1::OpenRouterModelMetadata> LLMSerializer::OpenRouterMetadataToProto(
    const entities::OpenRouterModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  return ReasoningToProto<models::v1::OpenRouterModelMetadata>(*metadata);
}

std::optional<models::v1::OllamaModelMetadata> LLMSerializer::OllamaMetadataToProto(
    const entities::OllamaModelMetadata* metadata) const {
  if (metadata == nullptr) return std::nullopt;
  models::v1::OllamaModelMetadata message;
  message.set_raw_model_name(metadata->RawModelName);
  message.set_temperature(metadata->Temperature);
  message.set_top_p(metadata->TopP);
  message.set_context_size(metadata->ContextSize);
  message.set_max_output_tokens(metadata->MaxOutputTokens);
  return message;
}

Ref<entities::OpenAIModelMetadata> LLMSerializer::OpenAIMetadataFromProto(
    const models::v1::OpenAIModelMetadata* metadata) const {
  if (metadata == nullptr) return nullptr;
  auto entity = std::make_shared<entities::OpenAIModelMetadata>();
  entity->CredentialSource = metadata->credential_source();
  entity->RawModelName = metadata->raw_model_name();
  entity->Temperature = metadata->temperature();
  entity->TopP = metadata->top_p();
  entity->ReasoningEffort = metadata->reasoning_effort();
  entity->Verbosity = metadata->verbosity();
  entity->UseWebSearch = metadata->use_web_search();
  entity->WebSearchInstructionDocID = metadata->web_search_instruction_document_id();
  entity->UseImageGeneration = metadata->use_image_generation();
  entity->ImageGenerationQuality = metadata->image_generation_quality();
  entity->ImageGenerationSize = metadata->image_generation_size();
  entity->ImageGenerationBackground = metadata->image_generation_background();
  entity->ImageGenerationOutputFormat = metadata->image_generation_output_format();
  entity->ImageGenerationModel = metadata->image_generation_model();
  return entity;
}

Ref<entities::AnthropicModelMetadata> LLMSerializer::AnthropicMetadataFromProto(
    const models::v1::AnthropicModelMetadata* metadata) const {
  if (metadata == nullptr) return nullptr;
  auto entity = std::make_shared<entities::AnthropicModelMetadata>();
  entity->CredentialSource = metadata->credential_source();
  entity->RawModelName = metadata->raw_model_name();
  entity->Temperature = metadata->temperature();
  entity->TopP = metadata->top_p();
  entity->ThinkingBudgetTokens = metadata->thinking_budget_tokens();
  entity->ReasoningEffort = metadata->reasoning_effort();
  entity->UseWebSearch = metadata->use_web_search();
  entity->WebSearchInstructionDocID = metadata->web_search_instruction_document_id();
  return entity;
}

Ref<entities::GeminiModelMetadata> LLMSerializer::GeminiMetadataFromProto(
    const models::v1::GeminiModelMetadata* metadata) const {
  if (metadata == nullptr) return nullptr;
  auto entity = std::make_shared<entities::GeminiModelMetadata>();
  entity->CredentialSource = metadata->credential_source();
  entity->RawModelName = metadata->raw_model_name();
  entity->Temperature = metadata->temperature();
  entity->TopP = metadata->top_p();
  entity->ThinkingLevel = metadata->thinking_level();
  entity->AspectRatio = metadata->aspect_ratio();
  entity->ImageSize = metadata->image_size();
  entity->UseWebSearch = metadata->use_web_search();
  entity->WebSearchInstructionDocID = metadata->web_search_instruction_document_id();
  return entity;
}

Ref<entities::GrokModelMetadata> LLMSerializer::GrokMetadataFromProto(
    const models::v1::GrokModelMetadata* metadata) const {
  return ReasoningFromProto<entities::GrokModelMetadata>(metadata);
}

Ref<entities::GroqModelMetadata> LLMSerializer::GroqMetadataFromProto(
    const models::v1::GroqModelMetadata* metadata) const {
  return ReasoningFromProto<entities::GroqModelMetadata>(metadata);
}

Ref<entities::DeepSeekModelMetadata> LLMSerializer::DeepSeekMetadataFromProto(
    const models::v1::DeepSeekModelMetadata* metadata) const {
  return ReasoningFromProto<entities::DeepSeekModelMetadata>(metadata);
}

Ref<entities::FireworksModelMetadata> LLMSerializer::FireworksMetadataFromProto(
    const models::v1::FireworksModelMetadata* metadata) const {
  return ReasoningFromProto<entities::FireworksModelMetadata>(metadata);
}

Ref<entities::OpenRouterModelMetadata> LLMSerializer::OpenRouterMetadataFromProto(
    const models::v1::OpenRouterModelMetadata* metadata) const {
  return ReasoningFromProto<entities::OpenRouterModelMetadata>(metadata);
}

Ref<entities::OllamaModelMetadata> LLMSerializer::OllamaMetadataFromProto(
    const models::v1::OllamaModelMetadata* metadata) const {
  if (metadata == nullptr) return nullptr;
  auto entity = std::make_shared<entities::OllamaModelMetadata>();
  entity->RawModelName = metadata->raw_model_name();
  entity->Temperature = metadata->temperature();
  entity->TopP = metadata->top_p();
  entity->ContextSize = metadata->context_size();
  entity->MaxOutputTokens = metadata->max_output_tokens();
  return entity;
}

// Chat messages.

std::optional<llm::v1::LLMChatMessage> LLMSerializer::LLMChatMessageToProto(
    const entities::LLMChatMessage* message) const {
  if (message == nullptr) return std::nullopt;
  llm::v1::LLMChatMessage out;
  out.set_role(rules::llm::ChatRoleFromName(message->Role));
  out.set_content(message->Content);
  out.set_format_type(rules::llm::ChatFormatFromName(message->FormatType));
  out.set_language(message->Language);
  if (auto converted = MultimodalContentToProto(message->MultimodalContent.get()))
    *out.mutable_multimodal_content() = *std::move(converted);
  if (!message->CreatedAt.IsZero()) *out.mutable_created_at() = message->CreatedAt.ToTimestamp();
  return out;
}

Ref<entities::LLMChatMessage> LLMSerializer::LLMChatMessageFromProto(
    const llm::v1::LLMChatMessage* message) const {
  if (message == nullptr) return nullptr;
  auto entity = std::make_shared<entities::LLMChatMessage>();
  entity->Role = std::string(rules::llm::ChatRoleName(message->role()));
  entity->Content = message->content();
  entity->FormatType = std::string(rules::llm::ChatFormatName(message->format_type()));
  entity->Language = message->language();
  entity->MultimodalContent = MultimodalContentFromProto(
      Present(message->has_multimodal_content(), message->multimodal_content()));
  if (message->has_created_at()) {
    entity->CreatedAt = entities::Time::FromTimestamp(message->created_at());
  }
  return entity;
}

// Catalogue models.

models::v1::ModelProvider LLMSerializer::ProviderFromString(std::string_view provider) const {
  return rules::pricing::ProviderFromAgentId(provider);
}

std::vector<models::v1::ModelInputModality> LLMSerializer::ModelInputModalitiesFromStrings(
    const std::vector<std::string>& modalities) const {
  return serializers::ModelInputModalitiesFromStrings(modalities);
}

std::vector<models::v1::ModelResponseModality> LLMSerializer::ModelResponseModalitiesFromStrings(
    const std::vector<std::string>& modalities) const {
  return serializers::ModelResponseModalitiesFromStrings(modalities);
}

std::optional<models::v1::Model> LLMSerializer::ModelToProto(const entities::Model* model) const {
  if (model == nullptr) return std::nullopt;
  models::v1::Model message;
  message.set_id(model->ID);
  message.set_name(model->Name);
  message.set_description(model->Description);
  message.set_provider(ProviderFromString(model->Provider));
  message.set_created_at(model->CreatedAt);
  message.set_updated_at(model->UpdatedAt);
  if (auto converted = ModelPricingToProto(model->Pricing.get()))
    *message.mutable_pricing() = *std::move(converted);
  message.set_context_limit(model->ContextLimit);
  message.set_minimum_cli_version(model->MinimumCLIVersion);
  message.set_raw_model_name(model->RawModelName);
  message.set_model_release_date(model->ModelReleaseDate);
  for (const auto modality : ModelInputModalitiesFromStrings(model->InputModalities)) {
    message.add_input_modalities(modality);
  }
  for (const auto modality : ModelResponseModalitiesFromStrings(model->ResponseModalities)) {
    message.add_response_modalities(modality);
  }
  if (auto converted = ModelCapabilitiesToProto(model->Capabilities.get()))
    *message.mutable_capabilities() = *std::move(converted);
  return message;
}

Ref<entities::Model> LLMSerializer::ModelFromProto(const models::v1::Model* model) const {
  if (model == nullptr) return nullptr;
  auto entity = std::make_shared<entities::Model>();
  entity->ID = model->id();
  entity->Name = model->name();
  entity->Description = model->description();
  entity->Provider = ProviderToString(model->provider());
  entity->CreatedAt = model->created_at();
  entity->UpdatedAt = model->updated_at();
  entity->Pricing = ModelPricingFromProto(Present(model->has_pricing(), model->pricing()));
  entity->ContextLimit = model->context_limit();
  entity->MinimumCLIVersion = model->minimum_cli_version();
  entity->RawModelName = model->raw_model_name();
  entity->ModelReleaseDate = model->model_release_date();
  entity->InputModalities = ModalitiesToStrings(model->input_modalities());
  entity->ResponseModalities = ModalitiesToStrings(model->response_modalities());
  entity->Capabilities =
      ModelCapabilitiesFromProto(Present(model->has_capabilities(), model->capabilities()));
  return entity;
}

std::optional<models::v1::ModelPricing> LLMSerializer::ModelPricingToProto(
    const entities::ModelPricing* pricing) const {
  if (pricing == nullptr) return std::nullopt;
  models::v1::ModelPricing message;
  const EnumDescriptor* modalities = models::v1::ModelPriceModality_descriptor();
  const EnumDescriptor* units = models::v1::ModelPriceUnit_descriptor();
  for (const entities::ModelTokenPriceTier& tier : pricing->TokenTiers) {
    models::v1::ModelTokenPriceTier* added = message.add_token_tiers();
    added->set_modality(static_cast<models::v1::ModelPriceModality>(
        PrefixRuleValue(modalities, kPriceModalityPrefix, tier.Modality)));
    if (tier.MinimumInputTokens) added->set_minimum_input_tokens(*tier.MinimumInputTokens);
    if (tier.MaximumInputTokensExclusive) {
      added->set_maximum_input_tokens_exclusive(*tier.MaximumInputTokensExclusive);
    }
    if (auto converted = RateToProto(tier.Input.get()))
      *added->mutable_input() = *std::move(converted);
    if (auto converted = RateToProto(tier.CachedInput.get()))
      *added->mutable_cached_input() = *std::move(converted);
    if (auto converted = RateToProto(tier.CacheWrite.get()))
      *added->mutable_cache_write() = *std::move(converted);
    if (auto converted = RateToProto(tier.Output.get()))
      *added->mutable_output() = *std::move(converted);
  }
  for (const entities::ModelMeterPrice& price : pricing->MeterPrices) {
    models::v1::ModelMeterPrice* added = message.add_meter_prices();
    added->set_sku(price.SKU);
    added->set_unit(static_cast<models::v1::ModelPriceUnit>(
        PrefixRuleValue(units, kPriceUnitPrefix, price.Unit)));
    if (auto converted = RateToProto(price.Rate.get()))
      *added->mutable_rate() = *std::move(converted);
    for (const entities::ModelPriceAttribute& attribute : price.Attributes) {
      models::v1::ModelPriceAttribute* added_attribute = added->add_attributes();
      added_attribute->set_name(attribute.Name);
      added_attribute->set_value(attribute.Value);
    }
    added->set_estimated(price.Estimated);
  }
  message.set_effective_at(pricing->EffectiveAt);
  message.set_source(pricing->Source);
  return message;
}

std::optional<models::v1::ModelCapabilities> LLMSerializer::ModelCapabilitiesToProto(
    const entities::ModelCapabilities* capabilities) const {
  if (capabilities == nullptr) return std::nullopt;
  const entities::ModelCapabilities& c = *capabilities;
  models::v1::ModelCapabilities message;
  if (auto converted = NumericToProto(c.Temperature.get()))
    *message.mutable_temperature() = *std::move(converted);
  if (auto converted = NumericToProto(c.TopP.get()))
    *message.mutable_top_p() = *std::move(converted);
  if (auto converted = StringsToProto(c.ReasoningEffort.get()))
    *message.mutable_reasoning_effort() = *std::move(converted);
  if (auto converted = StringsToProto(c.Verbosity.get()))
    *message.mutable_verbosity() = *std::move(converted);
  if (auto converted = IntegerToProto(c.ThinkingBudgetTokens.get()))
    *message.mutable_thinking_budget_tokens() = *std::move(converted);
  if (auto converted = StringsToProto(c.ThinkingLevel.get()))
    *message.mutable_thinking_level() = *std::move(converted);
  if (auto converted = StringsToProto(c.ImageAspectRatio.get()))
    *message.mutable_image_aspect_ratio() = *std::move(converted);
  if (auto converted = StringsToProto(c.ImageSize.get()))
    *message.mutable_image_size() = *std::move(converted);
  if (auto converted = StringsToProto(c.ImageGenerationQuality.get()))
    *message.mutable_image_generation_quality() = *std::move(converted);
  if (auto converted = StringsToProto(c.ImageGenerationSize.get()))
    *message.mutable_image_generation_size() = *std::move(converted);
  if (auto converted = StringsToProto(c.ImageGenerationBackground.get()))
    *message.mutable_image_generation_background() = *std::move(converted);
  if (auto converted = StringsToProto(c.ImageGenerationOutputFormat.get()))
    *message.mutable_image_generation_output_format() = *std::move(converted);
  message.set_supports_web_search(c.SupportsWebSearch);
  message.set_supports_image_generation(c.SupportsImageGeneration);
  return message;
}

}  // namespace serializers
