#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "virir/internal/agents/llms/providers/cli_clients.h"

namespace providers {
namespace {

// A provider whose turns wait on their request context, as a turn waiting for a CLI does.
class WaitingProvider final : public CLIProvider {
 public:
  WaitingProvider() : CLIProvider("/bin/cli") {}
  ~WaitingProvider() override { Close(); }

  base::Result<void> Prepare(const base::Context&, entities::LLMConversation&,
                             zeru::DocumentsService*, std::string_view) override {
    base::Result<std::unique_lock<std::mutex>> lock = Lock();
    if (!lock) return std::unexpected(lock.error());
    return {};
  }
  base::Result<void> Handle(const base::Context& ctx, const std::vector<entities::ChatMessage>&,
                            entities::LLMConversation&, zeru::DocumentsService*,
                            const DeltaCallback&, media::Resolver*, std::string_view) override {
    base::Result<std::unique_lock<std::mutex>> lock = Lock();
    if (!lock) return std::unexpected(lock.error());
    Request request = NewRequest(ctx);
    waiting = true;
    std::mutex mu;
    std::condition_variable never;
    std::unique_lock wait(mu);
    request.ctx().Wait(never, wait, [] { return false; });
    return std::unexpected(*request.ctx().Err());
  }

  std::atomic<bool> waiting = false;
  int closed_sessions = 0;

 private:
  void closeSession() override {
    ++closed_sessions;
    session_.Clear();
  }
};

TEST(CLIProviderTest, CloseEndsAWaitingTurnAndTheLifetime) {
  WaitingProvider provider;
  entities::LLMConversation conversation;
  EXPECT_TRUE(provider.Prepare(base::Context(), conversation, nullptr, ""));

  // A cancelled request ends its turn, not the provider.
  auto [cancelled, cancel] = base::Context().WithCancel();
  cancel();
  base::Result<void> turn =
      provider.Handle(cancelled, {}, conversation, nullptr, nullptr, nullptr, "");
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().Is(base::kCanceled));
  EXPECT_FALSE(provider.Closed());

  std::thread waiting([&] {
    turn = provider.Handle(base::Context(), {}, conversation, nullptr, nullptr, nullptr, "");
  });
  while (!provider.waiting) std::this_thread::yield();
  std::thread other([&] { provider.Close(); });
  provider.Close();
  other.join();
  waiting.join();
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().Is(base::kCanceled));
  EXPECT_TRUE(provider.Closed());
  EXPECT_GE(provider.closed_sessions, 1);
  for (const base::Result<void>& after :
       {provider.Prepare(base::Context(), conversation, nullptr, ""),
        provider.Handle(base::Context(), {}, conversation, nullptr, nullptr, nullptr, "")}) {
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().Is(base::kCanceled));
  }
}

}  // namespace
}  // namespace providers
