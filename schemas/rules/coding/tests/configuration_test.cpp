#include "schemas/rules/coding/configuration.h"

#include <gtest/gtest.h>

namespace rules::coding {
namespace {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_ENGINE_UNSPECIFIED;

CodingSessionConfiguration Config(std::string_view json) {
  auto config = ConfigurationFromJson(json);
  EXPECT_TRUE(config) << json << ": " << config.error().message();
  return config.value_or(CodingSessionConfiguration{});
}

// A running Codex thread on gpt-5 with two models: gpt-5 offers low/high and a "fast" tier,
// gpt-5-mini offers medium and no tiers.
CodingSessionSettings CodexSettings() {
  auto settings = SettingsFromJson(R"({
    "effectiveModel": {"modelId": "gpt-5"},
    "capabilities": {"availableModels": [
      {"selection": {"modelId": "gpt-5"}, "supportedEffortLevels": ["low", "high"],
       "serviceTiers": [{"id": "fast", "displayName": "Fast"}]},
      {"selection": {"modelId": "gpt-5-mini"}, "supportedEffortLevels": ["medium"]}]}})");
  EXPECT_TRUE(settings);
  return settings.value_or(CodingSessionSettings{});
}

TEST(ValidateConfiguration, EdgeCases) {
  const CodingSessionSettings codex = CodexSettings();
  const struct {
    const char* name;
    CodingEngine engine;
    const char* config;
    const CodingSessionSettings* current;
    const char* error;  // empty: accepted
  } cases[] = {
      {"nothing set inherits everything", CODING_ENGINE_CODEX, "{}", &codex, ""},
      {"codex blank effort", CODING_ENGINE_CODEX, R"({"effort": "  "})", &codex,
       "invalid Codex effort; omit the field to inherit configuration"},
      {"codex effort of the effective model", CODING_ENGINE_CODEX, R"({"effort": "high"})", &codex,
       ""},
      {"codex effort the effective model lacks", CODING_ENGINE_CODEX, R"({"effort": "medium"})",
       &codex, "gpt-5 does not support medium effort"},
      {"codex effort checked against the requested model", CODING_ENGINE_CODEX,
       R"({"model": {"modelId": "gpt-5-mini"}, "effort": "high"})", &codex,
       "gpt-5-mini does not support high effort"},
      {"codex effort before the engine reported models", CODING_ENGINE_CODEX,
       R"({"effort": "medium"})", nullptr, ""},
      {"codex model of another provider", CODING_ENGINE_CODEX,
       R"({"model": {"provider": "anthropic", "modelId": "gpt-5"}})", &codex,
       "invalid Codex model"},
      {"codex model without id", CODING_ENGINE_CODEX, R"({"model": {"provider": "openai"}})",
       &codex, "invalid Codex model"},
      {"codex blank speed", CODING_ENGINE_CODEX, R"({"serviceTier": ""})", &codex,
       "invalid Codex speed; omit the field to inherit configuration"},
      {"codex unknown speed", CODING_ENGINE_CODEX, R"({"serviceTier": "flex"})", &codex,
       "gpt-5 does not offer the flex speed"},
      {"codex known speed", CODING_ENGINE_CODEX, R"({"serviceTier": "fast"})", &codex, ""},
      {"codex plan", CODING_ENGINE_CODEX, R"({"permissionMode": "CODING_PERMISSION_MODE_PLAN"})",
       &codex, "Codex does not support the plan permission mode"},
      {"codex accept edits", CODING_ENGINE_CODEX,
       R"({"permissionMode": "CODING_PERMISSION_MODE_ACCEPT_EDITS"})", &codex,
       "Codex does not support the accept_edits permission mode"},
      {"codex bypass", CODING_ENGINE_CODEX,
       R"({"permissionMode": "CODING_PERMISSION_MODE_BYPASS"})", &codex, ""},
      {"claude alias model", CODING_ENGINE_CLAUDE_CODE,
       R"({"model": {"provider": "anthropic", "modelId": "default"}})", nullptr, ""},
      {"claude empty model", CODING_ENGINE_CLAUDE_CODE, R"({"model": {}})", nullptr,
       "invalid Claude model"},
      {"claude unknown effort", CODING_ENGINE_CLAUDE_CODE, R"({"effort": "minimal"})", nullptr,
       "invalid Claude effort; omit the field to inherit configuration"},
      {"unset engine is checked as claude", CODING_ENGINE_UNSPECIFIED, R"({"effort": ""})", nullptr,
       "invalid Claude effort; omit the field to inherit configuration"},
      {"antigravity network access false is still set", CODING_ENGINE_ANTIGRAVITY,
       R"({"networkAccess": false})", nullptr,
       "Antigravity does not support network access or speed settings"},
      {"antigravity dont ask", CODING_ENGINE_ANTIGRAVITY,
       R"({"permissionMode": "CODING_PERMISSION_MODE_DONT_ASK"})", nullptr,
       "Antigravity does not support the dont_ask permission mode"},
      {"antigravity bypass", CODING_ENGINE_ANTIGRAVITY,
       R"({"permissionMode": "CODING_PERMISSION_MODE_BYPASS", "effort": "high"})", nullptr, ""},
      {"antigravity model without id", CODING_ENGINE_ANTIGRAVITY,
       R"({"model": {"provider": "google"}})", nullptr, "invalid Antigravity model"},
      {"pi thinking level", CODING_ENGINE_PI, R"({"effort": "minimal"})", nullptr, ""},
      {"pi unknown level", CODING_ENGINE_PI, R"({"effort": "extreme"})", nullptr,
       "invalid Pi thinking level; omit the field to inherit configuration"},
      {"prime blank level", CODING_ENGINE_PRIME_VIRIR, R"({"effort": ""})", nullptr,
       "invalid Prime Virir thinking level; omit the field to inherit configuration"},
  };
  for (const auto& c : cases) {
    auto result = ValidateConfiguration(c.engine, Config(c.config), c.current);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message();
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message(), c.error) << c.name;
    }
  }
}

TEST(NormalizeConfiguration, LaunchOnlyFlagsAndModesPerEngine) {
  const auto config =
      Config(R"({"contextFilesDisabled": true, "permissionMode": "CODING_PERMISSION_MODE_AUTO"})");
  const auto pi = NormalizeConfiguration(CODING_ENGINE_PI, config);
  EXPECT_TRUE(pi.context_files_disabled());
  EXPECT_EQ(pi.permission_mode(), common::v1::CODING_PERMISSION_MODE_UNSPECIFIED);

  const auto prime = NormalizeConfiguration(CODING_ENGINE_PRIME_VIRIR, config);
  EXPECT_FALSE(prime.context_files_disabled());
  EXPECT_EQ(prime.permission_mode(), common::v1::CODING_PERMISSION_MODE_UNSPECIFIED);

  const auto claude = NormalizeConfiguration(CODING_ENGINE_CLAUDE_CODE, config);
  EXPECT_FALSE(claude.context_files_disabled());
  EXPECT_EQ(claude.permission_mode(), common::v1::CODING_PERMISSION_MODE_AUTO);
}

TEST(ConfigurationJson, SetOptionalFieldsPrintEvenWhenEmptyOrFalse) {
  EXPECT_EQ(ConfigurationToJson(CodingSessionConfiguration{}).value(), "{}");

  CodingSessionConfiguration network_off;
  network_off.set_network_access(false);
  EXPECT_EQ(ConfigurationToJson(network_off).value(), R"({"networkAccess":false})");

  CodingSessionConfiguration full;
  full.mutable_model()->set_model_id("gpt-5");
  full.set_effort("");
  full.set_permission_mode(common::v1::CODING_PERMISSION_MODE_AUTO);
  full.set_service_tier("fast");
  EXPECT_EQ(ConfigurationToJson(full).value(),
            R"({"model":{"modelId":"gpt-5"},"effort":"","permissionMode":)"
            R"("CODING_PERMISSION_MODE_AUTO","serviceTier":"fast"})");
}

TEST(ConfigurationJson, ReadsAnyWhiteSpaceAndKeepsPresence) {
  auto config = ConfigurationFromJson("{\n\t\"networkAccess\" :\r false ,\"effort\":\"\"\n}");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_TRUE(config->has_network_access());
  EXPECT_FALSE(config->network_access());
  EXPECT_TRUE(config->has_effort());
  EXPECT_FALSE(config->has_service_tier());

  EXPECT_FALSE(ConfigurationFromJson(R"({"permissionMode": "CODING_PERMISSION_MODE_NOPE"})"));
  EXPECT_FALSE(ConfigurationFromJson("{"));
}

}  // namespace
}  // namespace rules::coding
