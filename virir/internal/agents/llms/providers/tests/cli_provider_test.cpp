#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "virir/internal/agents/llms/providers/cli_clients.h"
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

}  // namespace
}  // namespace providers
