#include "schemas/rules/templates/download_request.h"

#include <fstream>
#include <sstream>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "schemas/rules/templates/catalogue.h"

namespace rules::templates {
namespace {

TEST(DownloadRequestTest, Connections) {
  auto connections = ParseConnections("openai:subscription, Anthropic:API ,,google:api");
  ASSERT_TRUE(connections.has_value());
  ASSERT_EQ(connections->size(), 3);
  EXPECT_EQ((*connections)[0].provider(), ::models::v1::MODEL_PROVIDER_OPENAI);
  EXPECT_EQ((*connections)[0].credential_source(),
            ::models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION);
  EXPECT_EQ((*connections)[1].provider(), ::models::v1::MODEL_PROVIDER_ANTHROPIC);
  EXPECT_EQ((*connections)[1].credential_source(), ::models::v1::MODEL_CREDENTIAL_SOURCE_API);
  EXPECT_EQ((*connections)[2].provider(), ::models::v1::MODEL_PROVIDER_GOOGLE);
  EXPECT_TRUE(ParseConnections("")->empty());

  for (const char* bad : {"openai", "openai:", "openai:key", "gemini:api", "llama:api",
                          "claude_cli:subscription", "unspecified:api", ":api", "openai:api:x"}) {
    auto result = ParseConnections(bad);
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error().message(), "invalid --connections");
  }
}

TEST(DownloadRequestTest, VoiceProviders) {
  auto providers = ParseVoiceProviders("gemini, ElevenLabs");
  ASSERT_TRUE(providers.has_value());
  ASSERT_EQ(providers->size(), 2);
  EXPECT_EQ((*providers)[0], common::v1::VOICE_RESPONSE_PROVIDER_GEMINI);
  EXPECT_EQ((*providers)[1], common::v1::VOICE_RESPONSE_PROVIDER_ELEVENLABS);
  auto bad = ParseVoiceProviders("gemini,siri");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "invalid --voice-providers: siri is not gemini or elevenlabs");
}

TEST(DownloadRequestTest, ChoicesFileTakesOnlyTheChoices) {
  auto choices = ParseModelChoicesFile(R"({
    "templateId": "ignored",
    "modelChoices": [{"slot": {"workflowDefault": true}, "modelIndex": 1},
                     {"slot": {"outputItemId": "reply"}, "modelIndex": 0}],
    "voiceChoices": [{"outputItemId": "reply", "voiceIndex": 2}]
  })");
  ASSERT_TRUE(choices.has_value());
  std::string json;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*choices, &json).ok());
  EXPECT_EQ(json, R"({"modelChoices":[{"slot":{"workflowDefault":true},"modelIndex":1},)"
                  R"({"slot":{"outputItemId":"reply"}}],)"
                  R"("voiceChoices":[{"outputItemId":"reply","voiceIndex":2}]})");
  for (const char* bad : {"", "[]", "{", R"({"modelChoices": 3})", R"({"unknown": 1})"}) {
    auto result = ParseModelChoicesFile(bad);
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error().message(), "invalid --model-choices-file");
  }
}

TEST(DownloadRequestTest, RequestFromFlags) {
  DownloadFlags flags;
  flags.template_id = "tpl-1";
  flags.title = "Mine";
  flags.connections = "ollama:api";
  flags.voice_providers = "gemini";
  flags.voice_response_off = "a, b";
  flags.model_choices_json = R"({"modelChoices":[{"slot":{"stepId":"s"},"modelIndex":1}],)"
                             R"("title":"from the file is ignored"})";
  auto request = BuildDownloadRequest(flags);
  ASSERT_TRUE(request.has_value());
  std::string json;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*request, &json).ok());
  EXPECT_EQ(json, R"({"templateId":"tpl-1","title":"Mine",)"
                  R"("availableConnections":[{"provider":"MODEL_PROVIDER_OLLAMA",)"
                  R"("credentialSource":"MODEL_CREDENTIAL_SOURCE_API"}],)"
                  R"("modelChoices":[{"slot":{"stepId":"s"},"modelIndex":1}],)"
                  R"("voiceResponseDisabledOutputItemIds":["a","b"],)"
                  R"("availableVoiceProviders":["VOICE_RESPONSE_PROVIDER_GEMINI"],)"
                  R"("workflowFormatVersion":6})");

  DownloadFlags plain;
  plain.template_id = "tpl-2";
  auto without_file = BuildDownloadRequest(plain);
  ASSERT_TRUE(without_file.has_value());
  EXPECT_EQ(without_file->workflow_format_version(), 6u);
  EXPECT_EQ(without_file->revision(), 0u);

  plain.connections = "bad";
  EXPECT_FALSE(BuildDownloadRequest(plain).has_value());
}

TEST(DownloadRequestTest, FuzzSeedsBuild) {
  std::ifstream file(std::string(TEMPLATES_FUZZ_CORPUS) + "/all.bin", std::ios::binary);
  ASSERT_TRUE(file);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string input = bytes.str();
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(input.substr(start, end - start));
  }
  parts.push_back(input.substr(start));
  ASSERT_EQ(parts.size(), 4u);
  DownloadFlags flags;
  flags.connections = parts[0];
  flags.voice_providers = parts[1];
  flags.voice_response_off = parts[2];
  flags.model_choices_json = parts[3];
  auto request = BuildDownloadRequest(flags);
  ASSERT_TRUE(request.has_value()) << request.error().message();
  EXPECT_EQ(request->model_choices_size(), 1);
  EXPECT_EQ(request->voice_choices_size(), 1);
}

TEST(CatalogueTest, FormatVersionsAndRevisions) {
  EXPECT_FALSE(RequiresAppUpdate(6));
  EXPECT_FALSE(RequiresAppUpdate(5));
  EXPECT_TRUE(RequiresAppUpdate(7));
  EXPECT_TRUE(RequiresAppUpdate(6, 5));
  EXPECT_EQ(RevisionToRead(0, 9), 9u);
  EXPECT_EQ(RevisionToRead(3, 9), 3u);
}

}  // namespace
}  // namespace rules::templates
