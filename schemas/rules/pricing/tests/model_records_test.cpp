#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "schemas/rules/pricing/attachment_kinds.h"
#include "schemas/rules/pricing/capabilities.h"
#include "schemas/rules/pricing/catalogue.h"
#include "schemas/rules/pricing/catalogue_record.h"
#include "schemas/rules/pricing/list_price.h"
#include "schemas/rules/pricing/provider_id.h"
#include "schemas/rules/pricing/settings_record.h"
#include "testkit/text_proto.h"

namespace rules::pricing {
namespace {

using llm::v1::LLMModel;
using models::v1::Model;
using ::testing::ElementsAre;
using testkit::ParseTextProto;

TEST(ProviderIdTest, ConvertsBothWays) {
  struct Case {
    models::v1::ModelProvider provider;
    const char* id;
  };
  const Case cases[] = {
      {models::v1::MODEL_PROVIDER_OPENAI, "openai"},
      {models::v1::MODEL_PROVIDER_ANTHROPIC, "anthropic"},
      {models::v1::MODEL_PROVIDER_GOOGLE, "google"},
      {models::v1::MODEL_PROVIDER_XAI, "xai"},
      {models::v1::MODEL_PROVIDER_GROQ, "groq"},
      {models::v1::MODEL_PROVIDER_DEEPSEEK, "deepseek"},
      {models::v1::MODEL_PROVIDER_FIREWORKS, "fireworks"},
      {models::v1::MODEL_PROVIDER_OLLAMA, "ollama"},
      {models::v1::MODEL_PROVIDER_OPENROUTER, "openrouter"},
      {models::v1::MODEL_PROVIDER_CLAUDE_CLI, "claude-cli"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgentProviderId(c.provider), c.id);
    EXPECT_EQ(ProviderFromAgentId(c.id), c.provider);
    EXPECT_EQ(ModelListingProvider(c.id), c.provider);
    EXPECT_EQ(DesktopProvider(c.provider), c.provider);
  }
  for (const int nameless : {0, 6, 12, -1}) {
    EXPECT_EQ(AgentProviderId(nameless), "") << nameless;
    EXPECT_EQ(DesktopProvider(nameless), models::v1::MODEL_PROVIDER_UNSPECIFIED) << nameless;
  }
  // Back-end ids read as their provider in records but ask a listing for every provider.
  EXPECT_EQ(ProviderFromAgentId("codex-cli"), models::v1::MODEL_PROVIDER_OPENAI);
  EXPECT_EQ(ProviderFromAgentId("antigravity-cli"), models::v1::MODEL_PROVIDER_GOOGLE);
  EXPECT_EQ(ModelListingProvider("codex-cli"), models::v1::MODEL_PROVIDER_UNSPECIFIED);
  EXPECT_EQ(ModelListingProvider("antigravity-cli"), models::v1::MODEL_PROVIDER_UNSPECIFIED);
  for (const char* unknown : {"", "Anthropic", "llama", " openai"}) {
    EXPECT_EQ(ProviderFromAgentId(unknown), models::v1::MODEL_PROVIDER_UNSPECIFIED) << unknown;
    EXPECT_EQ(ModelListingProvider(unknown), models::v1::MODEL_PROVIDER_UNSPECIFIED) << unknown;
  }
  EXPECT_EQ(CredentialSourceLabel(models::v1::MODEL_CREDENTIAL_SOURCE_API), "API key");
  EXPECT_EQ(CredentialSourceLabel(models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION),
            "Subscription");
  EXPECT_EQ(CredentialSourceLabel(0), "");
}

TEST(BackendTest, ChoosesTheBackEndOfEachSettingsRecord) {
  struct Case {
    const char* llm_model;  // text format of an llm.v1.LLMModel
    const char* backend;    // "" for none
    models::v1::ModelCredentialSource source;
  };
  constexpr auto kApi = models::v1::MODEL_CREDENTIAL_SOURCE_API;
  constexpr auto kSubscription = models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;
  const Case cases[] = {
      {R"pb(openai_metadata { raw_model_name: "gpt-5" })pb", "openai", kApi},
      {R"pb(openai_metadata { credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION })pb",
       "codex-cli", kSubscription},
      {R"pb(openai_metadata { credential_source: MODEL_CREDENTIAL_SOURCE_API })pb", "openai", kApi},
      {R"pb(anthropic_metadata { raw_model_name: "claude-opus-4-7" })pb", "anthropic", kApi},
      {R"pb(anthropic_metadata { raw_model_name: "claude-cli/claude-opus-4-7" })pb", "claude-cli",
       kSubscription},
      {R"pb(anthropic_metadata {
              raw_model_name: "claude-cli/claude-opus-4-7"
              credential_source: MODEL_CREDENTIAL_SOURCE_API
            })pb",
       "anthropic", kApi},
      {R"pb(anthropic_metadata { credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION })pb",
       "claude-cli", kSubscription},
      {R"pb(gemini_metadata { raw_model_name: "claude-cli/x" })pb", "google", kApi},
      {R"pb(gemini_metadata { credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION })pb",
       "antigravity-cli", kSubscription},
      {R"pb(grok_metadata {})pb", "xai", kApi},
      {R"pb(groq_metadata {})pb", "groq", kApi},
      {R"pb(deepseek_metadata {})pb", "deepseek", kApi},
      {R"pb(fireworks_metadata {})pb", "fireworks", kApi},
      {R"pb(openrouter_metadata {})pb", "openrouter", kApi},
      {R"pb(ollama_metadata {})pb", "ollama", kApi},
      {R"pb(model { provider: MODEL_PROVIDER_CLAUDE_CLI })pb", "claude-cli", kSubscription},
      {R"pb(model { provider: MODEL_PROVIDER_CLAUDE_CLI }
            anthropic_metadata { credential_source: MODEL_CREDENTIAL_SOURCE_API })pb",
       "anthropic", kApi},
      {R"pb(model { provider: MODEL_PROVIDER_OLLAMA })pb", "ollama", kApi},
      {R"pb(model { provider: MODEL_PROVIDER_OPENAI })pb", "", kApi},
      {"", "", kApi},
  };
  for (const Case& c : cases) {
    const std::optional<Backend> backend = BackendOf(ParseTextProto<LLMModel>(c.llm_model));
    if (std::string_view(c.backend).empty()) {
      EXPECT_FALSE(backend.has_value()) << c.llm_model;
      continue;
    }
    ASSERT_TRUE(backend.has_value()) << c.llm_model;
    EXPECT_EQ(backend->id, c.backend) << c.llm_model;
    EXPECT_EQ(backend->credential_source, c.source) << c.llm_model;
  }
}

const std::vector<Model> kCatalogue = {
    ParseTextProto<Model>(R"pb(id: "a1"
                               provider: MODEL_PROVIDER_ANTHROPIC
                               raw_model_name: "claude-opus-4-7"
                               context_limit: 200000)pb"),
    ParseTextProto<Model>(R"pb(id: "a2"
                               provider: MODEL_PROVIDER_CLAUDE_CLI
                               raw_model_name: "claude-cli/claude-haiku-4-5")pb"),
    ParseTextProto<Model>(
        R"pb(id: "o1" provider: MODEL_PROVIDER_OPENAI raw_model_name: "gpt-5.5")pb"),
    ParseTextProto<Model>(
        R"pb(id: "o2" provider: MODEL_PROVIDER_OPENAI raw_model_name: "gpt-5.5")pb"),
    ParseTextProto<Model>(R"pb(id: "l1" provider: MODEL_PROVIDER_LLAMA raw_model_name: "llama")pb"),
    ParseTextProto<Model>(R"pb(id: "ollama:qwen3"
                               provider: MODEL_PROVIDER_OLLAMA
                               raw_model_name: "qwen3"
                               context_limit: 0)pb"),
};

TEST(CatalogueTest, FindsTheRecordOfASettingsRecord) {
  struct Case {
    const char* llm_model;
    const char* id;  // "" for none
  };
  const Case cases[] = {
      {R"pb(anthropic_metadata { raw_model_name: "claude-cli/claude-opus-4-7" })pb", "a1"},
      {R"pb(anthropic_metadata { raw_model_name: "claude-opus-4-7" })pb", "a1"},
      {R"pb(anthropic_metadata { raw_model_name: "claude-haiku-4-5" })pb", "a2"},
      {R"pb(anthropic_metadata { raw_model_name: "Claude-Opus-4-7" })pb", ""},
      {R"pb(openai_metadata {
              raw_model_name: "gpt-5.5"
              credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
            })pb",
       "o1"},
      {R"pb(gemini_metadata { raw_model_name: "gpt-5.5" })pb", ""},
      {R"pb(ollama_metadata { raw_model_name: "qwen3" })pb", "ollama:qwen3"},
      {R"pb(model { provider: MODEL_PROVIDER_CLAUDE_CLI raw_model_name: "claude-opus-4-7" })pb",
       "a1"},
      {R"pb(model { provider: MODEL_PROVIDER_LLAMA raw_model_name: "llama" })pb", ""},
  };
  for (const Case& c : cases) {
    const Model* found = FindCatalogueRecord(kCatalogue, ParseTextProto<LLMModel>(c.llm_model));
    EXPECT_EQ(found == nullptr ? "" : found->id(), c.id) << c.llm_model;
  }
  EXPECT_FALSE(BelongsTo(kCatalogue[4], "", "llama"));
}

TEST(CatalogueTest, ContextWindowDecidesAutomaticCompaction) {
  const auto opus =
      ParseTextProto<LLMModel>(R"pb(model { context_limit: 1000 }
                                    anthropic_metadata { raw_model_name: "claude-opus-4-7" })pb");
  EXPECT_EQ(ContextLimitFor(kCatalogue, opus), 200000);
  const auto unknown =
      ParseTextProto<LLMModel>(R"pb(model { context_limit: 1000 }
                                    grok_metadata { raw_model_name: "grok-4" })pb");
  EXPECT_EQ(ContextLimitFor(kCatalogue, unknown), 1000);
  const auto local =
      ParseTextProto<LLMModel>(R"pb(model { context_limit: 1000 }
                                    ollama_metadata { raw_model_name: "qwen3" })pb");
  EXPECT_EQ(ContextLimitFor(kCatalogue, local), 0);

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t limit;
    uint64_t reserve;
    int64_t input;
    int64_t output;
    bool compact;
  };
  const Case cases[] = {
      {200000, 20000, 170000, 10000, false},  // exactly at limit − reserve
      {200000, 20000, 170000, 10001, true},
      {0, 0, kMax, kMax, false},  // no context window: never compacted automatically
      {-5, 0, 10, 10, false},
      {1000, 5000, 1, 0, true},
      {kMax, 0, kMax, kMax, true},
      {kMax, std::numeric_limits<uint64_t>::max(), 0, 1, true},
      {100, 0, -50, 120, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExceedsContextWindow(c.limit, c.reserve, c.input, c.output), c.compact)
        << c.limit << " " << c.reserve << " " << c.input << " " << c.output;
  }
}

TEST(AttachmentKindsTest, FollowTheModelsInputModalities) {
  using common::v1::CONTENT_KIND_FILE;
  using common::v1::CONTENT_KIND_IMAGE;
  using common::v1::CONTENT_KIND_TEXT;
  using common::v1::CONTENT_KIND_VIDEO;
  const Model text = ParseTextProto<Model>("input_modalities: MODEL_INPUT_MODALITY_TEXT");
  const Model vision = ParseTextProto<Model>(
      "input_modalities: [MODEL_INPUT_MODALITY_IMAGE, MODEL_INPUT_MODALITY_TEXT]");
  const Model image_only = ParseTextProto<Model>("input_modalities: MODEL_INPUT_MODALITY_IMAGE");
  const Model voice_only = ParseTextProto<Model>("input_modalities: MODEL_INPUT_MODALITY_VOICE");
  const Model unlisted;
  const Model only_unspecified =
      ParseTextProto<Model>("input_modalities: MODEL_INPUT_MODALITY_UNSPECIFIED");

  EXPECT_THAT(ModelAttachmentKinds(&unlisted), ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_FILE));
  EXPECT_THAT(ModelAttachmentKinds(&only_unspecified),
              ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_FILE));
  EXPECT_THAT(ModelAttachmentKinds(nullptr), ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_FILE));
  EXPECT_THAT(ModelAttachmentKinds(&vision),
              ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_IMAGE, CONTENT_KIND_FILE));
  EXPECT_THAT(ModelAttachmentKinds(&image_only), ElementsAre(CONTENT_KIND_IMAGE));
  EXPECT_THAT(ModelAttachmentKinds(&voice_only), ElementsAre());

  const std::vector<const Model*> vision_and_text{&vision, &text};
  EXPECT_THAT(AcceptedAttachmentKinds(vision_and_text, true),
              ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_FILE));
  const std::vector<const Model*> vision_alone{&vision};
  EXPECT_THAT(
      AcceptedAttachmentKinds(vision_alone, true),
      ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_IMAGE, CONTENT_KIND_VIDEO, CONTENT_KIND_FILE));
  EXPECT_THAT(AcceptedAttachmentKinds(vision_alone, false),
              ElementsAre(CONTENT_KIND_TEXT, CONTENT_KIND_IMAGE, CONTENT_KIND_FILE));
  EXPECT_THAT(AcceptedAttachmentKinds({}, true), ElementsAre(CONTENT_KIND_TEXT));
}

TEST(CapabilitiesTest, PickerOffersTheCatalogueValues) {
  const Model model = ParseTextProto<Model>(R"pb(
    capabilities {
      reasoning_effort {
        supported_values: [ "low", "medium", "high" ]
        default_value: "medium"
      }
      image_generation_quality { supported_values: "high" }
    }
  )pb");
  EXPECT_THAT(SupportedValues(&model, StringSetting::kReasoningEffort),
              ElementsAre("low", "medium", "high"));
  EXPECT_THAT(SupportedValues(&model, StringSetting::kImageGenerationQuality), ElementsAre("high"));
  EXPECT_THAT(SupportedValues(&model, StringSetting::kVerbosity), ElementsAre());
  EXPECT_THAT(SupportedValues(nullptr, StringSetting::kReasoningEffort), ElementsAre());
  EXPECT_THAT(SupportedValues(&kCatalogue[0], StringSetting::kReasoningEffort), ElementsAre());

  const auto empty = models::v1::OpenAIModelMetadata();
  EXPECT_EQ(ImageGenerationQuality(empty), "auto");
  EXPECT_EQ(ImageGenerationSize(empty), "auto");
  EXPECT_EQ(ImageGenerationBackground(empty), "auto");
  EXPECT_EQ(ImageGenerationOutputFormat(empty), "png");
  const auto set = ParseTextProto<models::v1::OpenAIModelMetadata>(
      R"pb(image_generation_quality: "high" image_generation_output_format: "webp")pb");
  EXPECT_EQ(ImageGenerationQuality(set), "high");
  EXPECT_EQ(ImageGenerationOutputFormat(set), "webp");
}

TEST(CatalogueRecordTest, DropsWhatTheDesktopCannotShow) {
  const Model model = ParseTextProto<Model>(R"pb(
    input_modalities: [ 0, 1, 9, 2 ]
    response_modalities: [ 2, 0, 3 ]
    supported_credential_sources: [ 0, 2, 7 ]
    minimum_cli_version: "  "
  )pb");
  EXPECT_THAT(KeptInputModalities(model), ElementsAre(models::v1::MODEL_INPUT_MODALITY_TEXT,
                                                      models::v1::MODEL_INPUT_MODALITY_IMAGE));
  EXPECT_THAT(KeptResponseModalities(model),
              ElementsAre(models::v1::MODEL_RESPONSE_MODALITY_IMAGE,
                          models::v1::MODEL_RESPONSE_MODALITY_VOICE));
  EXPECT_THAT(KeptCredentialSources(model),
              ElementsAre(models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION));
  EXPECT_EQ(MinimumCliVersion(model), std::nullopt);
  EXPECT_EQ(MinimumCliVersion(ParseTextProto<Model>(R"pb(minimum_cli_version: "2.1.0")pb")),
            "2.1.0");
}

TEST(ListPriceTest, DerivesPerMillionPricesFromTheFirstTextTier) {
  const auto pricing = ParseTextProto<models::v1::ModelPricing>(R"pb(
    token_tiers {
      modality: MODEL_PRICE_MODALITY_IMAGE
      input { price_nano_usd: 99 quantity: 1 }
    }
    token_tiers {
      modality: MODEL_PRICE_MODALITY_TEXT
      minimum_input_tokens: 200000
      input { price_nano_usd: 3000000000 quantity: 1000000 }
      output { price_nano_usd: 15000 quantity: 1 }
    }
    token_tiers {
      modality: MODEL_PRICE_MODALITY_TEXT
      input { price_nano_usd: 1 quantity: 1 }
    }
  )pb");
  const ListPrices prices = ListPricesPerMillion(pricing);
  EXPECT_FLOAT_EQ(prices.input_per_million_usd, 3.0f);
  EXPECT_FLOAT_EQ(prices.output_per_million_usd, 15.0f);

  struct Case {
    const char* pricing;
    float input;
  };
  const Case cases[] = {
      {"", 0},
      {"token_tiers { modality: MODEL_PRICE_MODALITY_AUDIO input { price_nano_usd: 5 quantity: 1 } "
       "}",
       0},
      {"token_tiers { modality: MODEL_PRICE_MODALITY_TEXT input { price_nano_usd: 5 quantity: 0 } "
       "}",
       0},
      {"token_tiers { modality: MODEL_PRICE_MODALITY_TEXT input { price_nano_usd: -5 quantity: 1 } "
       "}",
       0},
      {"token_tiers { modality: MODEL_PRICE_MODALITY_TEXT }", 0},
      {"token_tiers { modality: MODEL_PRICE_MODALITY_TEXT input { price_nano_usd: 250 quantity: 1 "
       "} }",
       0.25f},
      {"token_tiers { modality: MODEL_PRICE_MODALITY_TEXT input { price_nano_usd: "
       "9223372036854775807 "
       "quantity: 1 } }",
       9.223372e15f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ListPricesPerMillion(ParseTextProto<models::v1::ModelPricing>(c.pricing))
                        .input_per_million_usd,
                    c.input)
        << c.pricing;
  }
}

}  // namespace
}  // namespace rules::pricing
