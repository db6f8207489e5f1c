#pragma once

// One Codex turn as its notifications tell it: the answer text (the agent messages, a blank line
// between two messages), the reasoning text, web-search activity and the last token usage,
// streamed to the delta callback as they come, until "turn/completed" ends the turn.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/codex_notification.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"

namespace providers {

class CodexTurnReader {
 public:
  // The turn `turn_id` of the thread `thread_id`; `on_delta` may be empty.
  CodexTurnReader(std::string thread_id, std::string turn_id, DeltaCallback on_delta);

  // Folds one notification in. Notifications of another thread or another turn are skipped
  // (those without ids are taken), and so are methods the turn does not read. None while the
  // turn goes on; its outcome once "turn/completed" ended it: success, "Codex turn failed: %s",
  // or a context-window error ("context window exceeded: %s").
  std::optional<base::Result<void>> Apply(std::string_view method, std::string_view params);

  const std::string& answer() const { return answer_; }
  const std::string& thinking() const { return thinking_; }
  const codexTokens& tokens() const { return tokens_; }

 private:
  void appendText(const std::string& item_id, std::string_view text);
  void webSearch(const codexItem& item, bool completed);
  void send(StreamDeltaType type, std::string text);
  base::Result<void> completed(const codexTurn& turn);

  std::string thread_id_;
  std::string turn_id_;
  DeltaCallback on_delta_;
  std::string answer_;
  std::string thinking_;
  std::string last_item_;           // the item whose text was appended last
  std::set<std::string> streamed_;  // items whose text came as deltas (or whole)
  std::string last_error_;          // of the last "error" that will not be retried
  codexTokens tokens_;
};

}  // namespace providers
