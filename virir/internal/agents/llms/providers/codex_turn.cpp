#include "virir/internal/agents/llms/providers/codex_turn.h"

#include <memory>
#include <utility>

#include "base/go_format.h"
#include "virir/internal/agents/llms/providers/codex_wire.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace providers {
namespace {

namespace wire = codex_wire;

// An outside text as error texts carry it: cut to a bound.
std::string ForError(std::string_view text) {
  base::ValueForError cut = base::CutForError(text);
  return cut.text + cut.note;
}

}  // namespace

CodexTurnReader::CodexTurnReader(std::string thread_id, std::string turn_id, DeltaCallback on_delta)
    : thread_id_(std::move(thread_id)),
      turn_id_(std::move(turn_id)),
      on_delta_(std::move(on_delta)) {}

std::optional<base::Result<void>> CodexTurnReader::Apply(std::string_view method,
                                                         std::string_view params) {
  const codexNotification note = parseCodexNotification(params);
  if (!note.threadId.empty() && note.threadId != thread_id_) return std::nullopt;
  if (!note.turnId.empty() && note.turnId != turn_id_) return std::nullopt;

  if (method == wire::kError) {
    if (note.error && !note.willRetry) last_error_ = note.error->message;
  } else if (method == wire::kItemStarted || method == wire::kItemCompleted) {
    const bool completed = method == wire::kItemCompleted;
    if (note.item.type == wire::kItemWebSearch) {
      webSearch(note.item, completed);
    } else if (completed && note.item.type == wire::kItemAgentMessage &&
               !streamed_.contains(note.item.id) && !note.item.text.empty()) {
      streamed_.insert(note.item.id);
      appendText(note.item.id, note.item.text);
    }
  } else if (method == wire::kAgentMessageDelta) {
    if (!note.delta.empty()) {
      streamed_.insert(note.itemId);
      appendText(note.itemId, note.delta);
    }
  } else if (method == wire::kReasoningTextDelta || method == wire::kReasoningSummaryTextDelta) {
    if (!note.delta.empty()) {
      thinking_ += note.delta;
      send(StreamDeltaType::Thinking, note.delta);
    }
  } else if (method == wire::kTokenUsageUpdated) {
    tokens_ = note.lastTokenUsage;
  } else if (method == wire::kTurnCompleted) {
    if (note.turn.id.empty() || note.turn.id == turn_id_) return completed(note.turn);
  }
  return std::nullopt;
}

base::Result<void> CodexTurnReader::completed(const codexTurn& turn) {
  if (turn.status == wire::kTurnStatusCompleted) return {};
  if (turn.error &&
      turn.error->codexErrorInfo.find(wire::kContextWindowExceeded) != std::string::npos) {
    return std::unexpected(ContextWindowExceeded(ForError(turn.error->message)));
  }
  std::string reason;
  if (turn.error) {
    reason = turn.error->message;
  } else {
    reason = last_error_;
  }
  if (reason.empty()) reason = turn.status;
  return std::unexpected(base::Error("Codex turn failed: " + ForError(reason)));
}

void CodexTurnReader::appendText(const std::string& item_id, std::string_view text) {
  if (item_id != last_item_ && !answer_.empty()) {
    answer_ += "\n\n";
    send(StreamDeltaType::Text, "\n\n");
  }
  answer_ += text;
  send(StreamDeltaType::Text, std::string(text));
  last_item_ = item_id;
}

void CodexTurnReader::webSearch(const codexItem& item, bool completed) {
  if (!on_delta_) return;
  auto activity = std::make_shared<HostedToolActivity>();
  activity->ID = item.id;
  activity->Completed = completed;
  activity->Kind = HostedToolKind::WebSearch;
  activity->Query = item.query;
  if (item.action) {
    const codexWebSearchAction& action = *item.action;
    if (action.type == wire::kActionOpenPage) {
      activity->Kind = HostedToolKind::OpenPage;
      activity->URL = action.url;
    } else if (action.type == wire::kActionFindInPage) {
      activity->Kind = HostedToolKind::FindInPage;
      activity->Query = action.pattern;
      activity->URL = action.url;
    } else if (!action.query.empty()) {
      activity->Query = action.query;
    }
  }
  StreamDelta delta;
  delta.Type = StreamDeltaType::HostedTool;
  delta.HostedTool = std::move(activity);
  on_delta_(delta);
}

void CodexTurnReader::send(StreamDeltaType type, std::string text) {
  if (!on_delta_) return;
  StreamDelta delta;
  delta.Type = type;
  delta.Text = std::move(text);
  on_delta_(delta);
}

}  // namespace providers
