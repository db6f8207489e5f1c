#include "schemas/rules/templates/readiness.h"

#include <gtest/gtest.h>

#include "schemas/rules/workflows/model_choice.h"
#include "templates/v1/templates_types.pb.h"
#include "testkit/text_proto.h"

namespace rules::templates {
namespace {

using ::models::v1::ModelConnection;
using testkit::ParseTextProto;

TEST(ReadinessTest, ProviderOfEachMember) {
  const std::pair<const char*, ::models::v1::ModelProvider> cases[] = {
      {"openai_metadata {}", ::models::v1::MODEL_PROVIDER_OPENAI},
      {"anthropic_metadata { credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION }",
       ::models::v1::MODEL_PROVIDER_ANTHROPIC},
      {"gemini_metadata {}", ::models::v1::MODEL_PROVIDER_GOOGLE},
      {"grok_metadata {}", ::models::v1::MODEL_PROVIDER_XAI},
      {"groq_metadata {}", ::models::v1::MODEL_PROVIDER_GROQ},
      {"deepseek_metadata {}", ::models::v1::MODEL_PROVIDER_DEEPSEEK},
      {"fireworks_metadata {}", ::models::v1::MODEL_PROVIDER_FIREWORKS},
      {"ollama_metadata {}", ::models::v1::MODEL_PROVIDER_OLLAMA},
      {"openrouter_metadata {}", ::models::v1::MODEL_PROVIDER_OPENROUTER},
  };
  for (const auto& [text, provider] : cases) {
    const auto model = ParseTextProto<::templates::v1::RecommendedModel>(text);
    const auto* record = workflows::ChosenModel(model, "model_metadata");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ProviderOf(*record), provider) << text;
  }
  EXPECT_EQ(ProviderOf(ModelConnection()), std::nullopt);
}

TEST(ReadinessTest, CanRunOn) {
  struct Case {
    const char* record_type;
    const char* record;
    const char* connection;
    bool runs;
  };
  const Case cases[] = {
      {"openai", "",
       "provider: MODEL_PROVIDER_OPENAI credential_source: MODEL_CREDENTIAL_SOURCE_API", true},
      // An unspecified credential source needs an API connection.
      {"openai", "",
       "provider: MODEL_PROVIDER_OPENAI credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       false},
      {"openai", "credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       "provider: MODEL_PROVIDER_OPENAI credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       true},
      {"openai", "credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       "provider: MODEL_PROVIDER_OPENAI credential_source: MODEL_CREDENTIAL_SOURCE_API", false},
      {"anthropic", "credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       "provider: MODEL_PROVIDER_ANTHROPIC credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       true},
      {"anthropic", "credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       "provider: MODEL_PROVIDER_CLAUDE_CLI credential_source: "
       "MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION",
       false},
      // Providers whose records have no credential source need an API connection.
      {"groq", "", "provider: MODEL_PROVIDER_GROQ credential_source: MODEL_CREDENTIAL_SOURCE_API",
       true},
      {"groq", "",
       "provider: MODEL_PROVIDER_GROQ credential_source: MODEL_CREDENTIAL_SOURCE_UNSPECIFIED",
       false},
      {"groq", "", "provider: MODEL_PROVIDER_OPENAI credential_source: MODEL_CREDENTIAL_SOURCE_API",
       false},
      // Listed model ids: compared trimmed and ignoring case.
      {"gemini", "raw_model_name: \" Gemini-3.1-Pro \"",
       "provider: MODEL_PROVIDER_GOOGLE credential_source: MODEL_CREDENTIAL_SOURCE_API "
       "available_model_ids: \"x\" available_model_ids: \"gemini-3.1-pro  \"",
       true},
      {"gemini", "raw_model_name: \"gemini-3.8-flash\"",
       "provider: MODEL_PROVIDER_GOOGLE credential_source: MODEL_CREDENTIAL_SOURCE_API "
       "available_model_ids: \"gemini-3.1-pro\"",
       false},
      {"gemini", "raw_model_name: \"  \"",
       "provider: MODEL_PROVIDER_GOOGLE credential_source: MODEL_CREDENTIAL_SOURCE_API "
       "available_model_ids: \"\"",
       false},
  };
  for (const Case& c : cases) {
    const auto model = ParseTextProto<::templates::v1::RecommendedModel>(
        std::string(c.record_type) + "_metadata {" + c.record + "}");
    const auto connection = ParseTextProto<ModelConnection>(c.connection);
    EXPECT_EQ(CanRunOn(*workflows::ChosenModel(model, "model_metadata"), connection), c.runs)
        << c.record_type << " {" << c.record << "} on " << c.connection;
  }
}

TEST(ReadinessTest, Voices) {
  google::protobuf::RepeatedField<int> none;
  google::protobuf::RepeatedField<int> gemini;
  gemini.Add(common::v1::VOICE_RESPONSE_PROVIDER_GEMINI);
  const auto voice = [](const char* text) {
    return ParseTextProto<common::v1::VoiceResponseConfig>(text);
  };
  EXPECT_TRUE(VoiceAvailable(voice("system { voice_identifier: \"Ava\" }"), none));
  EXPECT_FALSE(VoiceAvailable(voice("gemini { voice: \"Kore\" }"), none));
  EXPECT_TRUE(VoiceAvailable(voice("gemini { voice: \"Kore\" }"), gemini));
  EXPECT_FALSE(VoiceAvailable(voice("elevenlabs { voice_id: \"v\" }"), gemini));
  EXPECT_FALSE(VoiceAvailable(voice("enabled: true"), gemini));
}

}  // namespace
}  // namespace rules::templates
