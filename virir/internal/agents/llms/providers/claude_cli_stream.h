#pragma once

// Claude Code's output in stream-JSON mode, one JSON object per line: the members a turn reads,
// and the reading of one turn's lines into streamed deltas and its result.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/json.h"

namespace providers {

// The most output one turn may read, in bytes and in lines.
inline constexpr std::size_t kClaudeCLIMaxTurnBytes = 64 << 20;
inline constexpr std::size_t kClaudeCLIMaxTurnLines = 20'000;

// A content block of a "user" or "assistant" line.
struct claudeCLIContentBlock {
  struct Input {
    std::string query;
    std::string url;

    template <typename Self, typename V>
    static void Fields(Self& s, V& v) {
      v("query", s.query);
      v("url", s.url);
    }
  };

  std::string type;
  std::string id;
  std::string name;
  std::string tool_use_id;
  Input input;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("id", s.id);
    v("name", s.name);
    v("tool_use_id", s.tool_use_id);
    v("input", s.input);
  }
};

// The event of a "stream_event" line (an event of the model's streamed reply).
struct claudeCLIStreamEvent {
  struct Block {
    std::string type;
    std::string id;
    std::string name;

    template <typename Self, typename V>
    static void Fields(Self& s, V& v) {
      v("type", s.type);
      v("id", s.id);
      v("name", s.name);
    }
  };
  struct Delta {
    std::string type;
    std::string text;
    std::string thinking;

    template <typename Self, typename V>
    static void Fields(Self& s, V& v) {
      v("type", s.type);
      v("text", s.text);
      v("thinking", s.thinking);
    }
  };

  std::string type;
  Block content_block;
  Delta delta;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("content_block", s.content_block);
    v("delta", s.delta);
  }
};

// The token counts of a result, each read as 0 up to 2^50.
struct claudeCLIUsage {
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::int64_t cache_read_input_tokens = 0;
  std::int64_t cache_creation_input_tokens = 0;
  std::int64_t thinking_tokens = 0;
  std::int64_t ephemeral_5m_input_tokens = 0;
  std::int64_t ephemeral_1h_input_tokens = 0;
};

// One output line: its type and the members a turn reads.
struct claudeCLIEvent {
  std::string type;
  std::string uuid;
  std::string subtype;
  bool is_error = false;
  std::string result;
  std::string terminal_reason;
  std::string user_message_uuid;
  // The blocks of "message"."content" when that is a list of blocks; none otherwise.
  std::vector<claudeCLIContentBlock> blocks;
  claudeCLIStreamEvent event;
  claudeCLIUsage usage;
  double total_cost_usd = 0;
};

// Reads one output line. Fails with "invalid Claude stream JSON" when the line is not a JSON
// object (nested at most entities::json::kMaxDepth deep) or a member the turn reads has the
// wrong type; a "message" whose content is not a list of blocks only gives no blocks.
base::Result<claudeCLIEvent> parseClaudeCLIEvent(std::string_view line);

// What a successful turn gave.
struct claudeCLITurnResult {
  std::string answer;
  std::string thinking;
  claudeCLIUsage usage;
  double total_cost_usd = 0;
  // The CLI compacted its own context during the turn.
  bool compacted = false;
};

// The lines of one turn, read in order on the thread that runs the turn, which also receives
// the deltas.
class claudeCLITurnReader {
 public:
  // `turn_id` is the uuid of the turn's user line; `on_delta` may be empty and must outlive the
  // reader. `max_bytes` bounds the output the turn reads.
  claudeCLITurnReader(std::string turn_id, const DeltaCallback& on_delta,
                      std::size_t max_bytes = kClaudeCLIMaxTurnBytes);

  // Reads one line: none while the turn goes on, the result once the turn's "result" line
  // came. Fails with "Claude Code output exceeded safety limits" (over `max_bytes` or
  // kClaudeCLIMaxTurnLines), "invalid Claude stream JSON", "Claude requested a control action
  // that Direri does not handle", and the failures of a result line: "Claude returned a result
  // for a different input", a context-window error with the result text, "Claude Code turn
  // failed (%s); …" with the subtype, "Claude did not correlate the input; …".
  base::Result<std::optional<claudeCLITurnResult>> Read(std::string_view line);

 private:
  void Send(StreamDeltaType type, std::string text);
  void SendTool(const std::string& id, HostedToolKind kind, std::string query, std::string url,
                bool completed);
  base::Result<std::optional<claudeCLITurnResult>> Finish(claudeCLIEvent& event);

  const std::string turn_id_;
  const DeltaCallback& on_delta_;
  const std::size_t max_bytes_;
  std::string answer_;
  std::string thinking_;
  std::map<std::string, HostedToolKind, std::less<>> tools_;
  bool tool_block_started_ = false;
  bool correlated_ = false;
  bool compacted_ = false;
  std::size_t bytes_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace providers
