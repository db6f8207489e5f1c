#include "schemas/rules/pricing/model_connection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/text_proto.h"

namespace rules::pricing {
namespace {

using models::v1::ModelConnection;
using testkit::ParseTextProto;

std::string Describe(const std::vector<ModelConnection>& connections) {
  std::string text;
  for (const ModelConnection& c : connections) {
    text += models::v1::ModelProvider_Name(c.provider()) + ":" +
            models::v1::ModelCredentialSource_Name(c.credential_source());
    for (const std::string& id : c.available_model_ids()) text += "[" + id + "]";
    text += ";";
  }
  return text;
}

TEST(ParseConnectionsTest, ReadsProviderSourceItemsInAnyCase) {
  const auto parsed =
      ParseConnections("anthropic:subscription, OpenAI:API,claude_cli:Subscription");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(Describe(*parsed),
            "MODEL_PROVIDER_ANTHROPIC:MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;"
            "MODEL_PROVIDER_OPENAI:MODEL_CREDENTIAL_SOURCE_API;"
            "MODEL_PROVIDER_CLAUDE_CLI:MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;");
  ASSERT_TRUE(ParseConnections("").has_value());
  EXPECT_TRUE(ParseConnections("  ")->empty());
}

TEST(ParseConnectionsTest, RefusesItemsThatNameNoValues) {
  const char* bad[] = {"anthropic",
                       "anthropic:",
                       ":api",
                       "claude-cli:api",
                       "openai:api:api",
                       "openai:apikey",
                       "MODEL_PROVIDER_OPENAI:api",
                       "openai:api,,google:api"};
  const char* item[] = {"anthropic",
                        "anthropic:",
                        ":api",
                        "claude-cli:api",
                        "openai:api:api",
                        "openai:apikey",
                        "MODEL_PROVIDER_OPENAI:api",
                        ""};
  for (size_t i = 0; i < std::size(bad); ++i) {
    const auto parsed = ParseConnections(bad[i]);
    ASSERT_FALSE(parsed.has_value()) << bad[i];
    EXPECT_EQ(parsed.error().message(),
              std::string("connection ") + item[i] +
                  " is not provider:source, such as anthropic:subscription");
  }
}

TEST(CanRunOnTest, MatchesProviderSourceAndModelIds) {
  const auto openai_api = ParseTextProto<ModelConnection>(
      "provider: MODEL_PROVIDER_OPENAI credential_source: MODEL_CREDENTIAL_SOURCE_API");
  const auto codex = ParseTextProto<ModelConnection>(R"pb(
    provider: MODEL_PROVIDER_OPENAI
    credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
    available_model_ids: [ " GPT-5.5-Codex ", "gpt-5.4" ]
  )pb");
  const auto claude_code = ParseTextProto<ModelConnection>(
      "provider: MODEL_PROVIDER_ANTHROPIC credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION");
  const auto anthropic_api = ParseTextProto<ModelConnection>(
      "provider: MODEL_PROVIDER_ANTHROPIC credential_source: MODEL_CREDENTIAL_SOURCE_API");
  const auto unspecified_source =
      ParseTextProto<ModelConnection>("provider: MODEL_PROVIDER_GROQ credential_source: 0");

  struct Case {
    SettingsRecord record;
    const ModelConnection* connection;
    bool ready;
  };
  const auto openai = [](const char* name, models::v1::ModelCredentialSource source) {
    models::v1::OpenAIModelMetadata settings;
    settings.set_raw_model_name(name);
    settings.set_credential_source(source);
    return RecordOf(settings);
  };
  const auto anthropic = [](const char* name, models::v1::ModelCredentialSource source) {
    models::v1::AnthropicModelMetadata settings;
    settings.set_raw_model_name(name);
    settings.set_credential_source(source);
    return RecordOf(settings);
  };
  using enum models::v1::ModelCredentialSource;
  const Case cases[] = {
      {openai("gpt-5.5", MODEL_CREDENTIAL_SOURCE_API), &openai_api, true},
      {openai("gpt-5.5", MODEL_CREDENTIAL_SOURCE_UNSPECIFIED), &openai_api, true},
      {openai("gpt-5.5", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &openai_api, false},
      {openai("gpt-5.5-codex", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &codex, true},
      {openai("  gpt-5.4\t", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &codex, true},
      {openai("gpt-5.5", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &codex, false},
      {openai("  ", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &codex, false},
      {openai("gpt-5.5-codex", MODEL_CREDENTIAL_SOURCE_API), &codex, false},
      {anthropic("claude-opus-4-7", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &claude_code, true},
      {anthropic("", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &claude_code, true},
      {anthropic("claude-opus-4-7", MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION), &anthropic_api, false},
      // Runs on Claude Code, so it needs the subscription.
      {anthropic("claude-cli/claude-opus-4-7", MODEL_CREDENTIAL_SOURCE_UNSPECIFIED), &claude_code,
       true},
      {anthropic("claude-cli/claude-opus-4-7", MODEL_CREDENTIAL_SOURCE_UNSPECIFIED), &anthropic_api,
       false},
      {RecordOf(models::v1::GeminiModelMetadata()), &openai_api, false},
      {RecordOf(models::v1::GroqModelMetadata()), &unspecified_source, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanRunOn(c.record, *c.connection), c.ready)
        << c.record.raw_model_name << " on " << Describe({*c.connection});
  }
}

TEST(ThisMacConnectionsTest, ListsApiThenSubscriptionInProviderOrder) {
  MacModelAccess access;
  access.api_keys = {{models::v1::MODEL_PROVIDER_OPENROUTER, "sk-or"},
                     {models::v1::MODEL_PROVIDER_OPENAI, "sk-1"},
                     {models::v1::MODEL_PROVIDER_XAI, " \n"}};
  access.gemini_signed_in = true;
  access.codex_connected = true;
  access.claude_code_connected = true;
  access.codex_model_ids = {"gpt-5.5-codex", " ", ""};
  access.antigravity_model_ids = {"gemini-3.1-pro"};  // not connected: not listed
  EXPECT_EQ(Describe(ThisMacConnections(access)),
            "MODEL_PROVIDER_OPENAI:MODEL_CREDENTIAL_SOURCE_API;"
            "MODEL_PROVIDER_OPENAI:MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION[gpt-5.5-codex];"
            "MODEL_PROVIDER_ANTHROPIC:MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;"
            "MODEL_PROVIDER_GOOGLE:MODEL_CREDENTIAL_SOURCE_API;"
            "MODEL_PROVIDER_OLLAMA:MODEL_CREDENTIAL_SOURCE_API;"
            "MODEL_PROVIDER_OPENROUTER:MODEL_CREDENTIAL_SOURCE_API;");

  EXPECT_EQ(Describe(ThisMacConnections({})), "MODEL_PROVIDER_OLLAMA:MODEL_CREDENTIAL_SOURCE_API;");
}

}  // namespace
}  // namespace rules::pricing
