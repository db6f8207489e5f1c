#include "virir/internal/agents/llms/providers/claude_cli_stream.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/go_format.h"
#include "virir/internal/agents/llms/providers/claude_cli_wire.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace providers {
namespace {

namespace wire = claude_cli_wire;
using entities::json::Document;

constexpr std::string_view kInvalidJSON = "invalid Claude stream JSON";

// Token counts come from the CLI: each is read as at least 0 and at most this, so that sums and
// differences of them stay exact.
constexpr std::int64_t kMaxTokenCount = std::int64_t{1} << 50;

std::int64_t TokenCount(std::int64_t reported) {
  return std::clamp<std::int64_t>(reported, 0, kMaxTokenCount);
}

struct UsageWire {
  struct OutputDetails {
    std::int64_t thinking_tokens = 0;

    template <typename Self, typename V>
    static void Fields(Self& s, V& v) {
      v("thinking_tokens", s.thinking_tokens);
    }
  };
  struct CacheCreation {
    std::int64_t ephemeral_5m_input_tokens = 0;
    std::int64_t ephemeral_1h_input_tokens = 0;

    template <typename Self, typename V>
    static void Fields(Self& s, V& v) {
      v("ephemeral_5m_input_tokens", s.ephemeral_5m_input_tokens);
      v("ephemeral_1h_input_tokens", s.ephemeral_1h_input_tokens);
    }
  };

  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::int64_t cache_read_input_tokens = 0;
  std::int64_t cache_creation_input_tokens = 0;
  OutputDetails output_tokens_details;
  CacheCreation cache_creation;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("input_tokens", s.input_tokens);
    v("output_tokens", s.output_tokens);
    v("cache_read_input_tokens", s.cache_read_input_tokens);
    v("cache_creation_input_tokens", s.cache_creation_input_tokens);
    v("output_tokens_details", s.output_tokens_details);
    v("cache_creation", s.cache_creation);
  }
};

// Decodes the member `key` of `object`, when present, into `value`.
template <typename T>
bool Member(const Document& object, std::string_view key, T& value) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  return entities::json::Decode(*found, value, std::string(key)).has_value();
}

std::vector<claudeCLIContentBlock> Blocks(const Document& object) {
  const auto message = object.find(wire::kMessage);
  if (message == object.end() || !message->is_object()) return {};
  const auto content = message->find(wire::kContent);
  if (content == message->end() || !content->is_array()) return {};
  std::vector<claudeCLIContentBlock> blocks;
  if (!entities::json::Decode(*content, blocks, "content")) return {};
  return blocks;
}

// An outside text in an error: cut to a bound, with a note saying so.
std::string ForError(std::string_view value) {
  const base::ValueForError cut = base::CutForError(value);
  return cut.text + cut.note;
}

std::optional<HostedToolKind> HostedTool(std::string_view name) {
  if (name == wire::kToolWebSearch) return HostedToolKind::WebSearch;
  if (name == wire::kToolWebFetch) return HostedToolKind::OpenPage;
  return std::nullopt;
}

}  // namespace

base::Result<claudeCLIEvent> parseClaudeCLIEvent(std::string_view line) {
  base::Result<Document> document = entities::json::Parse(line);
  if (!document || !document->is_object()) return base::Fail(std::string(kInvalidJSON));
  claudeCLIEvent event;
  bool ok = Member(*document, wire::kType, event.type) &&
            Member(*document, wire::kUUID, event.uuid) &&
            Member(*document, wire::kSubtype, event.subtype);
  if (ok && (event.type == wire::kTypeUser || event.type == wire::kTypeAssistant)) {
    event.blocks = Blocks(*document);
  } else if (ok && event.type == wire::kTypeStreamEvent) {
    ok = Member(*document, wire::kEvent, event.event);
  } else if (ok && event.type == wire::kTypeResult) {
    UsageWire usage;
    ok = Member(*document, wire::kIsError, event.is_error) &&
         Member(*document, wire::kResult, event.result) &&
         Member(*document, wire::kTerminalReason, event.terminal_reason) &&
         Member(*document, wire::kUserMessageUUID, event.user_message_uuid) &&
         Member(*document, wire::kUsage, usage) &&
         Member(*document, wire::kTotalCostUSD, event.total_cost_usd);
    event.usage = claudeCLIUsage{
        .input_tokens = TokenCount(usage.input_tokens),
        .output_tokens = TokenCount(usage.output_tokens),
        .cache_read_input_tokens = TokenCount(usage.cache_read_input_tokens),
        .cache_creation_input_tokens = TokenCount(usage.cache_creation_input_tokens),
        .thinking_tokens = TokenCount(usage.output_tokens_details.thinking_tokens),
        .ephemeral_5m_input_tokens = TokenCount(usage.cache_creation.ephemeral_5m_input_tokens),
        .ephemeral_1h_input_tokens = TokenCount(usage.cache_creation.ephemeral_1h_input_tokens),
    };
  }
  if (!ok) return base::Fail(std::string(kInvalidJSON));
  return event;
}

claudeCLITurnReader::claudeCLITurnReader(std::string turn_id, const DeltaCallback& on_delta,
                                         std::size_t max_bytes)
    : turn_id_(std::move(turn_id)), on_delta_(on_delta), max_bytes_(max_bytes) {}

void claudeCLITurnReader::Send(StreamDeltaType type, std::string text) {
  if (!on_delta_) return;
  StreamDelta delta;
  delta.Type = type;
  delta.Text = std::move(text);
  on_delta_(delta);
}

void claudeCLITurnReader::SendTool(const std::string& id, HostedToolKind kind, std::string query,
                                   std::string url, bool completed) {
  if (!on_delta_) return;
  auto activity = std::make_shared<HostedToolActivity>();
  activity->ID = id;
  activity->Kind = kind;
  activity->Query = std::move(query);
  activity->URL = std::move(url);
  activity->Completed = completed;
  StreamDelta delta;
  delta.Type = StreamDeltaType::HostedTool;
  delta.HostedTool = std::move(activity);
  on_delta_(delta);
}

base::Result<std::optional<claudeCLITurnResult>> claudeCLITurnReader::Read(std::string_view line) {
  if (line.size() > max_bytes_ - std::min(bytes_, max_bytes_) ||
      lines_ + 1 > kClaudeCLIMaxTurnLines) {
    return base::Fail("Claude Code output exceeded safety limits");
  }
  bytes_ += line.size();
  ++lines_;
  base::Result<claudeCLIEvent> parsed = parseClaudeCLIEvent(line);
  if (!parsed) return std::unexpected(parsed.error());
  claudeCLIEvent& event = *parsed;

  if (event.type == claude_cli_wire::kTypeUser) {
    if (event.uuid == turn_id_) correlated_ = true;
    for (const claudeCLIContentBlock& block : event.blocks) {
      if (block.type != claude_cli_wire::kBlockToolResult) continue;
      if (const auto tool = tools_.find(block.tool_use_id); tool != tools_.end()) {
        SendTool(tool->first, tool->second, {}, {}, true);
      }
    }
  } else if (event.type == claude_cli_wire::kTypeAssistant) {
    for (claudeCLIContentBlock& block : event.blocks) {
      if (block.type != claude_cli_wire::kBlockToolUse) continue;
      if (std::optional<HostedToolKind> kind = HostedTool(block.name)) {
        tools_[block.id] = *kind;
        SendTool(block.id, *kind, std::move(block.input.query), std::move(block.input.url), false);
      }
    }
  } else if (event.type == claude_cli_wire::kTypeStreamEvent) {
    const claudeCLIStreamEvent& stream = event.event;
    if (stream.type == claude_cli_wire::kEventContentBlockStart &&
        stream.content_block.type == claude_cli_wire::kBlockToolUse) {
      tool_block_started_ = true;
      if (std::optional<HostedToolKind> kind = HostedTool(stream.content_block.name)) {
        tools_[stream.content_block.id] = *kind;
        SendTool(stream.content_block.id, *kind, {}, {}, false);
      }
    }
    if (stream.delta.type == claude_cli_wire::kDeltaText) {
      if (tool_block_started_ && !answer_.empty()) {
        answer_ += "\n\n";
        Send(StreamDeltaType::Text, "\n\n");
      }
      answer_ += stream.delta.text;
      Send(StreamDeltaType::Text, stream.delta.text);
      tool_block_started_ = false;
    } else if (stream.delta.type == claude_cli_wire::kDeltaThinking) {
      thinking_ += stream.delta.thinking;
      Send(StreamDeltaType::Thinking, stream.delta.thinking);
    }
  } else if (event.type == claude_cli_wire::kTypeSystem) {
    if (event.subtype == claude_cli_wire::kSubtypeCompactBoundary) compacted_ = true;
  } else if (event.type == claude_cli_wire::kTypeControlRequest) {
    return base::Fail("Claude requested a control action that Direri does not handle");
  } else if (event.type == claude_cli_wire::kTypeResult) {
    return Finish(event);
  }
  return std::nullopt;
}

base::Result<std::optional<claudeCLITurnResult>> claudeCLITurnReader::Finish(
    claudeCLIEvent& event) {
  if (!event.user_message_uuid.empty() && event.user_message_uuid != turn_id_) {
    return base::Fail("Claude returned a result for a different input");
  }
  if (event.terminal_reason == claude_cli_wire::kTerminalPromptTooLong ||
      event.terminal_reason == claude_cli_wire::kTerminalBlockingLimit) {
    return std::unexpected(ContextWindowExceeded(ForError(event.result)));
  }
  if (event.is_error || event.subtype.starts_with(claude_cli_wire::kSubtypeErrorPrefix)) {
    return base::Fail("Claude Code turn failed (" + ForError(event.subtype) +
                      "); check sign-in and model access in Direri Setup");
  }
  if (event.user_message_uuid.empty() && !correlated_) {
    return base::Fail("Claude did not correlate the input; update Claude Code using Setup");
  }
  if (answer_.empty() && !event.result.empty()) {
    answer_ = event.result;
    Send(StreamDeltaType::Text, answer_);
  }
  claudeCLITurnResult result;
  result.answer = std::move(answer_);
  result.thinking = std::move(thinking_);
  result.usage = event.usage;
  result.total_cost_usd = event.total_cost_usd;
  result.compacted = compacted_;
  return result;
}

}  // namespace providers
