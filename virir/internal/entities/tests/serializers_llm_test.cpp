#include <gtest/gtest.h>

#include "virir/internal/entities/serializers/llm.h"

namespace serializers {
namespace {

const LLMSerializer kLLM;

TEST(LLMConversion, ConversationTimesAndNameTables) {
  entities::LLMConversation conversation;
  conversation.ID = "c1";
  conversation.Type = "RESULT_GENERATION";
  conversation.Status = "success";  // name tables compare exactly
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->FormatType = "markdown";
  conversation.Prompt->SystemPromptContent = "not carried";
  conversation.Prompt->PreviousMessagesCount = 4;
  conversation.UpdatedAt = 1700000000;

  const auto message = kLLM.LLMConversationToProto(&conversation);
  ASSERT_TRUE(message.has_value());
  const llm::v1::LLMConversation& m = **message;
  EXPECT_FALSE(m.has_created_at());
  EXPECT_EQ(m.updated_at().seconds(), 1700000000);
  EXPECT_EQ(m.type(), llm::v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION);
  EXPECT_EQ(m.status(), llm::v1::LLM_RESPONSE_STATUS_UNSPECIFIED);
  EXPECT_EQ(m.prompt().format_type(), llm::v1::LLM_CHAT_FORMAT_TYPE_UNSPECIFIED);
  EXPECT_FALSE(m.has_response());
  EXPECT_FALSE(m.has_cost());
  EXPECT_FALSE(m.has_model());

  llm::v1::LLMConversation schema = m;
  schema.mutable_created_at()->set_seconds(1700000000);
  schema.mutable_created_at()->set_nanos(500000000);
  schema.set_type(static_cast<llm::v1::LLMConversationType>(42));
  schema.mutable_prompt()->set_format_type(llm::v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN);
  const auto back = kLLM.LLMConversationFromProto(&schema);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)->CreatedAt, 1700000000);
  EXPECT_EQ((*back)->Type, "UNSPECIFIED");
  EXPECT_EQ((*back)->Prompt->FormatType, "MARKDOWN");
  EXPECT_EQ((*back)->Prompt->SystemPromptContent, "");
  EXPECT_EQ((*back)->Prompt->PreviousMessagesCount, 4);
  EXPECT_EQ((*back)->Response, nullptr);
}

TEST(LLMConversion, NullRecordsGiveNull) {
  EXPECT_FALSE(kLLM.LLMConversationToProto(nullptr)->has_value());
  EXPECT_EQ(*kLLM.LLMConversationFromProto(nullptr), nullptr);
  EXPECT_FALSE(kLLM.LLMResponseToProto(nullptr).has_value());
  EXPECT_EQ(kLLM.LLMCostFromProto(nullptr), nullptr);
  EXPECT_FALSE(kLLM.LLMModelToProto(nullptr)->has_value());
  EXPECT_EQ(kLLM.LLMChatMessageFromProto(nullptr), nullptr);
  EXPECT_EQ(ModelPricingFromProto(nullptr), nullptr);
  EXPECT_FALSE(kLLM.ModelCapabilitiesToProto(nullptr).has_value());
}

TEST(LLMConversion, CostPrefixRules) {
  entities::LLMCost cost;
  cost.EstimateStatus = "PARTIALLY_estimated";
  cost.TotalCostUSD = 0.1f;
  entities::LLMCostLineItem gb_day;
  gb_day.Unit = "gb_day";
  gb_day.EstimateStatus = "";
  entities::LLMCostLineItem priced;
  priced.Unit = "turn";
  priced.CostNanoUSD = 0;
  cost.LineItems = {gb_day, priced};

  const auto message = kLLM.LLMCostToProto(&cost);
  EXPECT_EQ(message->estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_PARTIALLY_ESTIMATED);
  EXPECT_EQ(message->line_items(0).unit(), llm::v1::LLM_COST_UNIT_GB_DAY);
  EXPECT_FALSE(message->line_items(0).has_cost_nano_usd());
  EXPECT_EQ(message->line_items(1).unit(), llm::v1::LLM_COST_UNIT_UNSPECIFIED);
  EXPECT_TRUE(message->line_items(1).has_cost_nano_usd());

  llm::v1::LLMCost schema = *message;
  schema.mutable_line_items(1)->set_estimate_status(static_cast<llm::v1::LLMCostEstimateStatus>(9));
  const auto back = kLLM.LLMCostFromProto(&schema);
  EXPECT_EQ(back->EstimateStatus, "partially_estimated");
  EXPECT_EQ(back->LineItems[0].Unit, "gb_day");
  EXPECT_EQ(back->LineItems[0].EstimateStatus, "unspecified");
  EXPECT_FALSE(back->LineItems[0].CostNanoUSD.has_value());
  EXPECT_EQ(back->LineItems[1].EstimateStatus, "9");
  EXPECT_EQ(back->LineItems[1].CostNanoUSD, 0);
  EXPECT_EQ(back->TotalCostUSD, 0.1f);
}

TEST(LLMConversion, ResponseContinuationAndMetadata) {
  entities::LLMResponse response;
  response.OpenAIModel = "gpt-5";
  response.Citations = {{"https://a", "A", 1, 5}};
  EXPECT_FALSE(kLLM.LLMResponseToProto(&response)->has_provider_continuation());

  response.OpenAIOutputItems = {R"({"type":"reasoning"})", std::string("\x00\xff", 2)};
  response.Metadata = std::make_shared<entities::LLMResponseMetadata>();
  response.Metadata->ResponseType = "EXPECTED_OUTPUT_SELECTION";
  response.Metadata->ExpectedOutputSelectionMetadata =
      std::make_shared<entities::ExpectedOutputSelectionMetadata>();
  response.Metadata->ExpectedOutputSelectionMetadata->SelectedExpectedOutputID = "eo-2";
  response.Metadata->MarkdownMetadata = std::make_shared<entities::MarkdownMetadata>();
  const auto message = kLLM.LLMResponseToProto(&response);
  const llm::v1::OpenAIContinuation& openai = message->provider_continuation().openai();
  EXPECT_EQ(openai.model(), "gpt-5");
  ASSERT_EQ(openai.output_items_size(), 2);
  EXPECT_EQ(openai.output_items(1), std::string("\x00\xff", 2));
  EXPECT_TRUE(message->metadata().has_expected_output_selection_metadata());
  EXPECT_FALSE(message->metadata().has_markdown_metadata());

  const auto back = kLLM.LLMResponseFromProto(&*message);
  EXPECT_EQ(back->OpenAIOutputItems, response.OpenAIOutputItems);
  EXPECT_EQ(back->Citations, response.Citations);
  EXPECT_EQ(back->Metadata->ResponseType, "EXPECTED_OUTPUT_SELECTION");
  EXPECT_EQ(back->Metadata->ExpectedOutputSelectionMetadata->SelectedExpectedOutputID, "eo-2");
  EXPECT_EQ(back->Metadata->MarkdownMetadata, nullptr);
}

TEST(LLMConversion, ModelSendsTheFirstSettings) {
  entities::LLMModel model;
  model.AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  model.OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  model.OpenAIMetadata->Temperature = 0.7f;
  model.OpenAIMetadata->CredentialSource = 5;
  auto message = kLLM.LLMModelToProto(&model);
  EXPECT_EQ((*message)->metadata_case(), llm::v1::LLMModel::kOpenaiMetadata);
  EXPECT_EQ((*message)->openai_metadata().temperature(), 0.7f);

  const auto back = kLLM.LLMModelFromProto(&**message);
  EXPECT_EQ(*(*back)->OpenAIMetadata, *model.OpenAIMetadata);
  EXPECT_EQ((*back)->AnthropicMetadata, nullptr);
  EXPECT_EQ((*back)->Model, nullptr);

  EXPECT_EQ((*kLLM.LLMModelToProto(std::make_shared<entities::LLMModel>().get()))->metadata_case(),
            llm::v1::LLMModel::METADATA_NOT_SET);
}

TEST(LLMConversion, CatalogueModel) {
  entities::Model model;
  model.Provider = "codex-cli";
  model.InputModalities = {" image ", "MODEL_INPUT_MODALITY_TEXT"};
  model.ResponseModalities = {" image ", "MODEL_RESPONSE_MODALITY_VOICE", "video"};
  model.Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Modality = "Text";
  tier.MaximumInputTokensExclusive = 200000;
  tier.Input = std::make_shared<entities::ModelPriceRate>(entities::ModelPriceRate{3000, 1000000});
  model.Pricing->TokenTiers = {tier};
  entities::ModelMeterPrice meter;
  meter.Unit = "call";
  meter.Attributes = {{"size", "1024x1024"}};
  model.Pricing->MeterPrices = {meter};
  model.Capabilities = std::make_shared<entities::ModelCapabilities>();
  model.Capabilities->ThinkingBudgetTokens =
      std::make_shared<entities::IntegerParameterCapabilities>();
  model.Capabilities->ThinkingBudgetTokens->Maximum = 32000;

  const auto message = kLLM.ModelToProto(&model);
  EXPECT_EQ(message->provider(), models::v1::MODEL_PROVIDER_OPENAI);
  ASSERT_EQ(message->input_modalities_size(), 1);
  EXPECT_EQ(message->input_modalities(0), models::v1::MODEL_INPUT_MODALITY_IMAGE);
  ASSERT_EQ(message->response_modalities_size(), 2);
  EXPECT_EQ(message->pricing().token_tiers(0).modality(), models::v1::MODEL_PRICE_MODALITY_TEXT);
  EXPECT_FALSE(message->pricing().token_tiers(0).has_minimum_input_tokens());
  EXPECT_FALSE(message->pricing().token_tiers(0).has_output());
  EXPECT_EQ(message->pricing().meter_prices(0).unit(), models::v1::MODEL_PRICE_UNIT_CALL);
  EXPECT_FALSE(message->pricing().meter_prices(0).has_rate());
  EXPECT_FALSE(message->capabilities().has_temperature());

  const auto back = kLLM.ModelFromProto(&*message);
  EXPECT_EQ(back->Provider, "openai");
  EXPECT_EQ(back->ResponseModalities, (std::vector<std::string>{"IMAGE", "VOICE"}));
  EXPECT_EQ(back->Pricing->TokenTiers[0].Modality, "text");
  EXPECT_EQ(back->Pricing->TokenTiers[0].MaximumInputTokensExclusive, 200000);
  EXPECT_EQ(*back->Pricing->TokenTiers[0].Input, *tier.Input);
  EXPECT_EQ(back->Pricing->TokenTiers[0].Output, nullptr);
  EXPECT_EQ(back->Pricing->MeterPrices[0].Attributes, meter.Attributes);
  EXPECT_EQ(back->Capabilities->ThinkingBudgetTokens->Maximum, 32000);

  models::v1::Model schema;
  for (const int modality : {2, 0, 3})
    schema.add_response_modalities(static_cast<models::v1::ModelResponseModality>(modality));
  schema.set_provider(models::v1::MODEL_PROVIDER_LLAMA);
  EXPECT_EQ(kLLM.ModelFromProto(&schema)->ResponseModalities,
            (std::vector<std::string>{"IMAGE", "VOICE"}));
  EXPECT_EQ(kLLM.ModelFromProto(&schema)->Provider, "");
  EXPECT_EQ(kLLM.ProviderFromString("Anthropic"), models::v1::MODEL_PROVIDER_UNSPECIFIED);
  EXPECT_EQ(kLLM.ProviderFromString("claude-cli"), models::v1::MODEL_PROVIDER_CLAUDE_CLI);
}

TEST(LLMConversion, ChatMessageTime) {
  entities::LLMChatMessage message;
  message.Role = "VIRIR";
  message.FormatType = "TEXT";
  EXPECT_FALSE(kLLM.LLMChatMessageToProto(&message)->has_created_at());
  message.CreatedAt = entities::Time::FromUnix(1700000000, 7);
  const auto proto = kLLM.LLMChatMessageToProto(&message);
  EXPECT_EQ(proto->created_at().nanos(), 7);
  EXPECT_EQ(proto->role(), llm::v1::LLM_CHAT_MESSAGE_ROLE_VIRIR);
  EXPECT_EQ(kLLM.LLMChatMessageFromProto(&*proto)->CreatedAt, message.CreatedAt);
  llm::v1::LLMChatMessage undated;
  EXPECT_TRUE(kLLM.LLMChatMessageFromProto(&undated)->CreatedAt.IsZero());
  EXPECT_EQ(kLLM.LLMChatMessageFromProto(&undated)->Role, "UNSPECIFIED");
}

TEST(LLMConversion, TimestampSeconds) {
  EXPECT_FALSE(TimestampFromInt64(0).has_value());
  EXPECT_EQ(TimestampFromInt64(-5)->seconds(), -5);
  EXPECT_EQ(TimestampToInt64(nullptr), 0);
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(12);
  timestamp.set_nanos(999999999);
  EXPECT_EQ(TimestampToInt64(&timestamp), 12);
}

}  // namespace
}  // namespace serializers
