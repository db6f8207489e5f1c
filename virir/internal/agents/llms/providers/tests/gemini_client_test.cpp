#include <gtest/gtest.h>

#include <string>

#include "virir/internal/agents/llms/providers/gemini.h"

namespace providers {
namespace {

TEST(GeminiProviderTest, KeyClientAndSignInAreTrimmed) {
  base::Result<std::unique_ptr<GeminiAPIClient>> client = NewGeminiAPIClient("  key \n");
  ASSERT_TRUE(client);
  EXPECT_EQ((*client)->api_key(), "key");
  base::Result<std::unique_ptr<GeminiAPIClient>> blank = NewGeminiAPIClient(" \t");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "Gemini API key is blank");

  std::unique_ptr<GeminiProvider> gemini =
      NewGeminiProvider(std::move(*client), " token ", " project\n", true);
  EXPECT_EQ(gemini->api_client()->api_key(), "key");
  EXPECT_EQ(gemini->access_token(), "token");
  EXPECT_EQ(gemini->project_id(), "project");
  EXPECT_TRUE(gemini->has_api_key());
}

}  // namespace
}  // namespace providers
