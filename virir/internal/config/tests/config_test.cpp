#include "virir/internal/config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/scoped_env.h"

namespace {

using testkit::ScopedEnv;

TEST(ConfigTest, KeysAreTrimmedOrNotAndFallBackToTheEnvironment) {
  const ScopedEnv openrouter("OPENROUTER_API_KEY", " env-or ");
  const ScopedEnv eleven("ELEVENLABS_API_KEY", "env-el");
  const ScopedEnv dudo("DUDOZUZU_API_KEY", " env-dz");
  const ScopedEnv ollama("OLLAMA_BASE_URL", nullptr);

  config::StdinPayload payload;
  payload.APIKeys.OpenAI = " sk-key ";
  payload.APIKeys.Anthropic = " a ";
  payload.APIKeys.OpenRouter = "   ";
  payload.APIKeys.OpenRouterManagementKey = " m ";
  payload.APIKeys.ElevenLabs = " payload-el ";
  config::Config config = config::ConfigFromStdinPayload(payload);
  EXPECT_EQ(config.OpenAIAPIKey, " sk-key ");
  EXPECT_EQ(config.AnthropicAPIKey, " a ");
  EXPECT_EQ(config.OpenRouterAPIKey, "env-or");
  EXPECT_EQ(config.OpenRouterManagementKey, "m");
  EXPECT_EQ(config.ElevenLabsAPIKey, "payload-el");
  EXPECT_EQ(config.DudoZuzuAPIKey, "env-dz");
  EXPECT_EQ(config.OllamaBaseURL, "http://localhost:11434");

  payload.APIKeys.OpenRouter = " pay-or ";
  const ScopedEnv custom("OLLAMA_BASE_URL", " http://gpu.local:11434 ");
  config = config::ConfigFromStdinPayload(payload);
  EXPECT_EQ(config.OpenRouterAPIKey, "pay-or");
  EXPECT_EQ(config.OllamaBaseURL, "http://gpu.local:11434");
}

TEST(ConfigTest, CopiesThePayloadAndExportsTokenAndEnvironment) {
  const ScopedEnv token("ACCESS_TOKEN", "stale");
  const ScopedEnv environment("DIRERI_ENVIRONMENT", "stale");
  config::StdinPayload payload;
  payload.AccessToken = "tok";
  payload.Env = "";
  payload.UserID = "u";
  payload.ServiceName = "svc";
  payload.ClientBuild = "7";
  payload.HistoryID = "h";
  payload.ClaudeCLIPath = "/bin/claude";
  payload.PrimeVirirCLIPath = "/bin/pv";
  payload.CodingThreadLaunch = std::make_shared<config::CodingThreadLaunch>();
  payload.DefaultRepoPaths = {{"main", "/src"}};
  payload.ResumeWorkflow = true;
  payload.WorkstationUse = "nonsense";
  const config::Config config = config::ConfigFromStdinPayload(payload);
  EXPECT_EQ(config.ZeruAccessToken, "tok");
  EXPECT_EQ(config.ZeruUserID, "u");
  EXPECT_EQ(config.ZeruServiceName, "svc");
  EXPECT_EQ(config.ClientBuild, "7");
  EXPECT_EQ(config.HistoryID, "h");
  EXPECT_EQ(config.ClaudeCLIPath, "/bin/claude");
  EXPECT_EQ(config.PrimeVirirCLIPath, "/bin/pv");
  EXPECT_EQ(config.CodingThreadLaunch, payload.CodingThreadLaunch);  // shared, not copied
  ASSERT_EQ(config.DefaultRepoPaths.size(), 1u);
  EXPECT_EQ(config.DefaultRepoPaths[0].Key, "main");
  EXPECT_TRUE(config.ResumeWorkflow);
  EXPECT_EQ(config.WorkstationUse, "nonsense");
  EXPECT_STREQ(std::getenv("ACCESS_TOKEN"), "tok");
  EXPECT_STREQ(std::getenv("DIRERI_ENVIRONMENT"), "");  // set even when empty
}

TEST(ConfigTest, ProvidersFollowTheirKeysAndCredentials) {
  config::Config empty;
  EXPECT_TRUE(empty.HasAPIKey("ollama"));
  EXPECT_EQ(empty.AvailableProviders(), std::vector<std::string>{"ollama"});

  config::Config config;
  config.ElevenLabsAPIKey = "e";
  config.CodexCLIPath = "/bin/codex";
  config.PiCLIPath = "/bin/pi";  // adds no provider
  config.GroqAPIKey = "g";
  config.OpenAIChatGPTOAuth = std::make_shared<config::OpenAIChatGPTOAuthCredentials>();
  config.OpenAIChatGPTOAuth->AccessToken = " t ";
  config.GeminiOAuth = std::make_shared<config::GeminiOAuthCredentials>();
  config.GeminiOAuth->AccessToken = "t";
  config.GeminiOAuth->ProjectID = "  ";
  EXPECT_EQ(config.AvailableProviders(),
            (std::vector<std::string>{"openai", "codex-cli", "groq", "ollama", "elevenlabs"}));
  EXPECT_FALSE(config.HasAPIKey("gemini"));  // no project id
  EXPECT_FALSE(config.HasAPIKey("OpenAI"));  // case-sensitive
  EXPECT_FALSE(config.HasAPIKey("pi"));

  config.GeminiOAuth->ProjectID = "p";
  config.OpenAIChatGPTOAuth->AccessToken = " ";
  EXPECT_TRUE(config.HasAPIKey("gemini"));
  EXPECT_FALSE(config.HasAPIKey("openai"));

  struct Case {
    const char* provider;
    std::string config::Config::*field;
  };
  const Case cases[] = {
      {"openai", &config::Config::OpenAIAPIKey},
      {"anthropic", &config::Config::AnthropicAPIKey},
      {"gemini", &config::Config::GeminiAPIKey},
      {"deepseek", &config::Config::DeepSeekAPIKey},
      {"grok", &config::Config::GrokAPIKey},
      {"groq", &config::Config::GroqAPIKey},
      {"fireworks", &config::Config::FireworksAPIKey},
      {"openrouter", &config::Config::OpenRouterAPIKey},
      {"elevenlabs", &config::Config::ElevenLabsAPIKey},
      {"claude-cli", &config::Config::ClaudeCLIPath},
      {"codex-cli", &config::Config::CodexCLIPath},
      {"antigravity-cli", &config::Config::AntigravityCLIPath},
  };
  for (const Case& c : cases) {
    config::Config one;
    EXPECT_FALSE(one.HasAPIKey(c.provider)) << c.provider;
    one.*c.field = "x";
    EXPECT_TRUE(one.HasAPIKey(c.provider)) << c.provider;
    EXPECT_EQ(one.AvailableProviders().size(), 2u) << c.provider;
  }
}

}  // namespace
