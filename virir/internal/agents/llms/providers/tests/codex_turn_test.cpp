#include "virir/internal/agents/llms/providers/codex_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virir/internal/agents/llms/providers/codex_notification.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace providers {
namespace {

class CodexTurnTest : public ::testing::Test {
 protected:
  CodexTurnReader reader_{"th", "tu",
                          [this](const StreamDelta& delta) { deltas_.push_back(delta); }};
  std::vector<StreamDelta> deltas_;

  // Applies notifications that must not end the turn.
  void Feed(std::initializer_list<std::pair<std::string_view, std::string_view>> notes) {
    for (const auto& [method, params] : notes) {
      EXPECT_FALSE(reader_.Apply(method, params)) << method << " " << params;
    }
  }
  std::string Texts(StreamDeltaType type) const {
    std::string out;
    for (const StreamDelta& delta : deltas_) {
      if (delta.Type == type) out += delta.Text + "|";
    }
    return out;
  }
};

TEST_F(CodexTurnTest, FoldsMessagesReasoningAndUsage) {
  Feed({
      {"item/agentMessage/delta", R"({"threadId":"th","turnId":"tu","itemId":"a","delta":"Hel"})"},
      {"item/agentMessage/delta", R"({"threadId":"th","turnId":"tu","itemId":"a","delta":"lo"})"},
      // Another thread, another turn: skipped.
      {"item/agentMessage/delta", R"({"threadId":"x","turnId":"tu","itemId":"a","delta":"NO"})"},
      {"item/agentMessage/delta", R"({"threadId":"th","turnId":"x","itemId":"a","delta":"NO"})"},
      // Without ids: taken.
      {"item/reasoning/textDelta", R"({"delta":"think "})"},
      {"item/reasoning/summaryTextDelta", R"({"threadId":"th","turnId":"tu","delta":"more"})"},
      // Streamed already: nothing added.
      {"item/completed",
       R"({"threadId":"th","turnId":"tu","item":{"id":"a","type":"agentMessage","text":"Hello"}})"},
      // Not streamed: whole, after a blank line.
      {"item/completed",
       R"({"threadId":"th","turnId":"tu","item":{"id":"b","type":"agentMessage","text":"Bye."}})"},
      {"item/agentMessage/delta", R"({"threadId":"th","turnId":"tu","itemId":"c","delta":""})"},
      {"thread/tokenUsage/updated",
       R"({"threadId":"th","turnId":"tu","tokenUsage":{"total":{"inputTokens":99},"last":)"
       R"({"cachedInputTokens":3,"inputTokens":10,"outputTokens":7,"reasoningOutputTokens":2,)"
       R"("totalTokens":17}}})"},
      {"turn/completed", R"({"threadId":"th","turn":{"id":"other","status":"completed"}})"},
      {"turn/started", R"({"threadId":"th","turn":{"id":"tu","status":"inProgress"}})"},
      {"something/new", "not json"},
  });
  std::optional<base::Result<void>> done = reader_.Apply(
      "turn/completed", R"({"threadId":"th","turn":{"id":"tu","status":"completed"}})");
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  EXPECT_EQ(reader_.answer(), "Hello\n\nBye.");
  EXPECT_EQ(reader_.thinking(), "think more");
  EXPECT_EQ(Texts(StreamDeltaType::Text), "Hel|lo|\n\n|Bye.|");
  EXPECT_EQ(Texts(StreamDeltaType::Thinking), "think |more|");
  EXPECT_EQ(reader_.tokens().cachedInputTokens, 3);
  EXPECT_EQ(reader_.tokens().inputTokens, 10);
  EXPECT_EQ(reader_.tokens().outputTokens, 7);
  EXPECT_EQ(reader_.tokens().reasoningOutputTokens, 2);
}

TEST_F(CodexTurnTest, WebSearchActivity) {
  Feed({
      {"item/started", R"({"item":{"id":"w1","type":"webSearch","query":"q0"}})"},
      {"item/completed",
       R"({"item":{"id":"w1","type":"webSearch","query":"q0","action":{"type":"search","query":"q1"}}})"},
      {"item/completed",
       R"({"item":{"id":"w2","type":"webSearch","query":"q0","action":{"type":"openPage","url":"https://a.example/"}}})"},
      {"item/completed",
       R"({"item":{"id":"w3","type":"webSearch","query":"q0","action":{"type":"findInPage","url":"https://b.example/","pattern":"needle"}}})"},
      {"item/completed",
       R"({"item":{"id":"w4","type":"webSearch","query":"q0","action":{"type":"other"}}})"},
  });
  struct Want {
    std::string id;
    HostedToolKind kind;
    std::string query;
    std::string url;
    bool completed;
  } want[] = {
      {"w1", HostedToolKind::WebSearch, "q0", "", false},
      {"w1", HostedToolKind::WebSearch, "q1", "", true},
      {"w2", HostedToolKind::OpenPage, "q0", "https://a.example/", true},
      {"w3", HostedToolKind::FindInPage, "needle", "https://b.example/", true},
      {"w4", HostedToolKind::WebSearch, "q0", "", true},
  };
  ASSERT_EQ(deltas_.size(), std::size(want));
  for (std::size_t i = 0; i < deltas_.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(deltas_[i].Type, StreamDeltaType::HostedTool);
    ASSERT_TRUE(deltas_[i].HostedTool);
    const HostedToolActivity& got = *deltas_[i].HostedTool;
    EXPECT_EQ(got.ID, want[i].id);
    EXPECT_EQ(got.Kind, want[i].kind);
    EXPECT_EQ(got.Query, want[i].query);
    EXPECT_EQ(got.URL, want[i].url);
    EXPECT_EQ(got.Completed, want[i].completed);
  }
}

TEST(CodexTurnFailureTest, Failures) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    std::string completed;
    std::string error;
    bool context_window = false;
  } cases[] = {
      {"retried error forgotten",
       {{"error", R"({"error":{"message":"reconnecting"},"willRetry":true})"}},
       R"({"turn":{"id":"tu","status":"failed"}})",
       "Codex turn failed: failed"},
      {"last final error named",
       {{"error", R"({"error":{"message":"first"},"willRetry":false})"},
        {"error", R"({"error":{"message":"stream broke"},"willRetry":false})"}},
       R"({"turn":{"id":"tu","status":"failed"}})",
       "Codex turn failed: stream broke"},
      {"turn error wins",
       {{"error", R"({"error":{"message":"older"},"willRetry":false})"}},
       R"({"turn":{"id":"tu","status":"failed","error":{"message":"quota","codexErrorInfo":"usageLimitExceeded"}}})",
       "Codex turn failed: quota"},
      {"empty turn error message falls to the status",
       {{"error", R"({"error":{"message":"older"},"willRetry":false})"}},
       R"({"turn":{"id":"tu","status":"interrupted","error":{"message":""}}})",
       "Codex turn failed: interrupted"},
      {"context window",
       {},
       R"({"turn":{"id":"tu","status":"failed","error":{"message":"too long","codexErrorInfo":"contextWindowExceeded"}}})",
       "context window exceeded: too long",
       true},
      {"context window in an object",
       {},
       R"({"turn":{"status":"failed","error":{"message":"m","codexErrorInfo":{"contextWindowExceeded":{}}}}})",
       "context window exceeded: m",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodexTurnReader reader("th", "tu", nullptr);
    for (const auto& [method, params] : c.before) EXPECT_FALSE(reader.Apply(method, params));
    std::optional<base::Result<void>> done = reader.Apply("turn/completed", c.completed);
    ASSERT_TRUE(done);
    ASSERT_FALSE(*done);
    EXPECT_EQ(done->error().message(), c.error);
    EXPECT_EQ(done->error().Is(ErrContextWindowExceeded), c.context_window);
  }
}

TEST(CodexNotificationTest, HostileValuesReadAsEmpty) {
  const codexNotification note = parseCodexNotification(
      R"({"threadId":7,"delta":null,"item":[],"turn":{"error":"x"},"willRetry":"yes",)"
      R"("tokenUsage":{"last":{"inputTokens":-5,"outputTokens":1e300,)"
      R"("cachedInputTokens":18446744073709551615}}})");
  EXPECT_EQ(note.threadId, "");
  EXPECT_EQ(note.delta, "");
  EXPECT_EQ(note.item.id, "");
  EXPECT_FALSE(note.turn.error);
  EXPECT_FALSE(note.willRetry);
  EXPECT_EQ(note.lastTokenUsage.inputTokens, 0);
  EXPECT_EQ(note.lastTokenUsage.outputTokens, 0);
  EXPECT_EQ(note.lastTokenUsage.cachedInputTokens, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parseCodexNotification("[1]").threadId, "");
  EXPECT_EQ(parseCodexNotification("").threadId, "");
}

}  // namespace
}  // namespace providers
