#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "virir/internal/agents/llms/providers/cli_clients.h"
#include "virir/internal/agents/llms/providers/gemini.h"
#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {
namespace {

TEST(CLIProviderTest, CloseEndsTheLifetimeOnceAndForAll) {
  ClaudeCLIProvider claude("/usr/local/bin/claude");
  entities::LLMConversation conversation;
  EXPECT_FALSE(claude.Closed());
  EXPECT_TRUE(claude.Prepare(base::Context(), conversation, nullptr, ""));
  base::Result<void> turn =
      claude.Handle(base::Context(), {}, conversation, nullptr, nullptr, nullptr, "/tmp");
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().Is(kNoClientYet));
  EXPECT_EQ(turn.error().message(), "Claude Code: this build has no client for this provider yet");

  // A cancelled request does not end the client.
  auto [cancelled, cancel] = base::Context().WithCancel();
  cancel();
  EXPECT_TRUE(claude.Prepare(cancelled, conversation, nullptr, ""));

  std::thread other([&] { claude.Close(); });
  claude.Close();
  other.join();
  claude.Close();
  EXPECT_TRUE(claude.Closed());
  for (const base::Result<void>& after :
       {claude.Prepare(base::Context(), conversation, nullptr, ""),
        claude.Handle(base::Context(), {}, conversation, nullptr, nullptr, nullptr, "")}) {
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().Is(base::kCanceled));
  }
  EXPECT_EQ(conversation.Status, "");
  EXPECT_FALSE(conversation.Response);
}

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
