#include "virir/internal/agents/stream_batcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"

namespace agents {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;

// What the batcher published, with the clock's time of each publication.
class Published {
 public:
  explicit Published(const base::Context& ctx) : ctx_(ctx) {}

  StreamPublish Sink() {
    return [this](const pv::StepLLMStreamingIntent& intent) {
      std::lock_guard lock(mutex_);
      intents_.push_back(intent);
      cv_.notify_all();
    };
  }
  // Waits (in real time, generously) until there are `n` publications.
  bool WaitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 20s, [&] { return intents_.size() >= n; });
  }
  std::vector<pv::StepLLMStreamingIntent> All() {
    std::lock_guard lock(mutex_);
    return intents_;
  }

 private:
  base::Context ctx_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<pv::StepLLMStreamingIntent> intents_;
};

providers::StreamDelta Delta(providers::StreamDeltaType type, std::string text) {
  providers::StreamDelta delta;
  delta.Type = type;
  delta.Text = std::move(text);
  return delta;
}
providers::StreamDelta Text(std::string text) {
  return Delta(providers::StreamDeltaType::Text, std::move(text));
}
providers::StreamDelta Thinking(std::string text) {
  return Delta(providers::StreamDeltaType::Thinking, std::move(text));
}
providers::StreamDelta Tool(std::string id, providers::HostedToolKind kind, std::string query,
                            std::string url, bool completed) {
  providers::StreamDelta delta = Delta(providers::StreamDeltaType::HostedTool, "");
  delta.HostedTool = std::make_shared<providers::HostedToolActivity>(providers::HostedToolActivity{
      std::move(id), kind, std::move(query), std::move(url), completed});
  return delta;
}

// A clock a thousand times slower than real time: 50 ms of it take 50 real seconds, so what the
// batcher holds back for the interval stays held back while the test looks, and what it sends
// at once arrives in a blink.
base::Context SlowContext() { return base::Context(std::make_shared<base::ScaledClock>(0.001)); }

TEST(LLMStreamBatcherTest, TheFirstDeltaGoesAtOnceTheRestWaitsForTheIntervalOrFinish) {
  const base::Context ctx = SlowContext();
  Published published(ctx);
  auto callbacks = MakeStreamingDeltaCallback(ctx, "wf", "step", "conv", published.Sink());

  callbacks.on_delta(Text("Hel"));
  ASSERT_TRUE(published.WaitFor(1));
  callbacks.on_delta(Text("lo"));
  callbacks.on_delta(Thinking("hmm"));
  std::this_thread::sleep_for(100ms);  // a tenth of a millisecond of the clock
  EXPECT_EQ(published.All().size(), 1u);

  callbacks.finish();
  const auto all = published.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].workflow_id(), "wf");
  EXPECT_EQ(all[0].step_id(), "step");
  EXPECT_EQ(all[0].conversation_id(), "conv");
  EXPECT_EQ(all[0].streaming_text(), "Hel");
  EXPECT_FALSE(all[0].has_retry());
  // The whole text so far, never an increment.
  EXPECT_EQ(all[1].streaming_text(), "Hello");
  EXPECT_EQ(all[1].streaming_thinking(), "hmm");

  // Nothing new: a second finish and a late delta publish nothing.
  callbacks.finish();
  callbacks.on_delta(Text("!"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(published.All().size(), 2u);
}

TEST(LLMStreamBatcherTest, NoDeltasNoPublication) {
  const base::Context ctx = SlowContext();
  Published published(ctx);
  auto callbacks = MakeStreamingDeltaCallback(ctx, "wf", "step", "conv", published.Sink());
  callbacks.finish();
  EXPECT_TRUE(published.All().empty());
}

TEST(LLMStreamBatcherTest, DeltasEvery10msArePublishedAboutOncePer50ms) {
  // Ten times real time: the second of deltas takes a tenth of a real second.
  const base::Context ctx(std::make_shared<base::ScaledClock>(10.0));
  Published published(ctx);
  auto callbacks = MakeStreamingDeltaCallback(ctx, "wf", "step", "conv", published.Sink());
  std::string sent;
  const auto start = ctx.clock().Now();
  for (int i = 0; i < 100; ++i) {
    const std::string piece = std::to_string(i) + " ";
    sent += piece;
    callbacks.on_delta(Text(piece));
    ctx.SleepFor(10ms);
  }
  const auto elapsed = ctx.clock().Now() - start;
  callbacks.finish();

  const auto all = published.All();
  // At most one per interval of the time that passed (a loaded machine only stretches it), plus
  // the first at once and the finish.
  const auto most = static_cast<std::size_t>(elapsed / kStreamPublishInterval) + 2;
  EXPECT_LE(all.size(), most);
  EXPECT_GE(all.size(), 3u);
  std::string previous;
  for (const auto& intent : all) {
    EXPECT_TRUE(intent.streaming_text().starts_with(previous));
    EXPECT_GT(intent.streaming_text().size(), previous.size());
    previous = intent.streaming_text();
  }
  EXPECT_EQ(previous, sent);
}

TEST(LLMStreamBatcherTest, HostedToolDeltasAreMergedById) {
  const base::Context ctx = SlowContext();
  Published published(ctx);
  auto callbacks = MakeStreamingDeltaCallback(ctx, "wf", "step", "conv", published.Sink());
  using Kind = providers::HostedToolKind;
  callbacks.on_delta(Tool("a", Kind::WebSearch, "weather", "", false));
  callbacks.on_delta(Tool("b", Kind::OpenPage, "", "https://b.example", false));
  // A known id: the new kind; an empty query or URL keeps the old; completed stays true.
  callbacks.on_delta(Tool("a", Kind::OpenPage, "", "https://a.example", true));
  callbacks.on_delta(Tool("a", Kind::FindInPage, "", "", false));
  callbacks.on_delta(Tool("b", Kind::OpenPage, "q", "", false));
  callbacks.finish();

  const auto all = published.All();
  ASSERT_FALSE(all.empty());
  const auto& tools = all.back().hosted_tool_activities();
  ASSERT_EQ(tools.size(), 2);
  EXPECT_EQ(tools[0].id(), "a");
  EXPECT_EQ(tools[0].kind(), pv::LLM_HOSTED_TOOL_ACTIVITY_KIND_FIND_IN_PAGE);
  EXPECT_EQ(tools[0].query(), "weather");
  EXPECT_EQ(tools[0].url(), "https://a.example");
  EXPECT_TRUE(tools[0].completed());
  EXPECT_EQ(tools[1].id(), "b");
  EXPECT_EQ(tools[1].query(), "q");
  EXPECT_EQ(tools[1].url(), "https://b.example");
  EXPECT_FALSE(tools[1].completed());

  // A tool delta alone is news even when the record repeats what was sent.
  const auto before = published.All().size();
  auto again = MakeStreamingDeltaCallback(ctx, "wf", "step", "conv", published.Sink());
  again.on_delta(Tool("a", Kind::Unspecified, "", "", false));
  ASSERT_TRUE(published.WaitFor(before + 1));
  again.on_delta(Delta(providers::StreamDeltaType::HostedTool, ""));
  again.finish();
  EXPECT_EQ(published.All().size(), before + 2);
}

}  // namespace
}  // namespace agents
