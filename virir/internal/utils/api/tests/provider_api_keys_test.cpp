#include "virir/internal/utils/api/provider_api_keys.h"

#include <gtest/gtest.h>

namespace api {
namespace {

TEST(ProviderAPIKeysTest, NamesAreNormalised) {
  const std::pair<std::string, std::string> cases[] = {
      {" Grok ", "xai"}, {"GEMINI", "google"},      {"OpenAI", "openai"},
      {"xai", "xai"},    {" Mistral\t", "mistral"}, {"", ""},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(normalizeProviderName(name), id) << name;
}

TEST(ProviderAPIKeysTest, KeysAreSetAndReadByProviderName) {
  ProviderAPIKeys keys;
  ASSERT_TRUE(keys.SetProviderKey("GROK", "  xai-key \n"));
  EXPECT_EQ(keys.XAI, "xai-key");
  ASSERT_TRUE(keys.SetProviderKey(" Gemini", "g"));
  ASSERT_TRUE(keys.SetProviderKey("openrouter", "or"));
  ASSERT_TRUE(keys.SetProviderKey("deepseek", "   "));  // blank: nothing changes
  EXPECT_EQ(keys.DeepSeek, "");

  const ProviderAPIKeys before = keys;
  ASSERT_TRUE(keys.SetProviderKey("mistral", ""));  // no key: succeeds whatever the name
  EXPECT_EQ(keys, before);
  base::Result<void> refused = keys.SetProviderKey(" Mistral ", "key");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unsupported provider:  Mistral ");
  EXPECT_EQ(keys, before);

  keys.Google = "  gemini-key ";
  EXPECT_EQ(keys.KeyForProvider("GEMINI"), "gemini-key");
  EXPECT_EQ(keys.KeyForProvider("google"), "gemini-key");
  EXPECT_EQ(keys.KeyForProvider("grok"), "xai-key");
  EXPECT_EQ(keys.KeyForProvider("OpenRouter"), "or");
  EXPECT_EQ(keys.KeyForProvider("anthropic"), "");
  EXPECT_EQ(keys.KeyForProvider("mistral"), "");
}

}  // namespace
}  // namespace api
