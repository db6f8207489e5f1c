#include "virir/internal/agents/llms/providers/codex_notification.h"

#include <limits>

#include "virir/internal/agents/llms/providers/codex_wire.h"
#include "virir/internal/entities/json.h"

namespace providers {
namespace {

namespace wire = codex_wire;
using Document = entities::json::Document;

// The member `name` of `object` when `object` is an object that has it; else null.
const Document* Member(const Document& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(name));
  return it == object.end() ? nullptr : &*it;
}

std::string Text(const Document& object, std::string_view name) {
  const Document* value = Member(object, name);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

const Document* Object(const Document& object, std::string_view name) {
  const Document* value = Member(object, name);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::int64_t Count(const Document& object, std::string_view name) {
  const Document* value = Member(object, name);
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto count = value->get<std::uint64_t>();
    return count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(count);
  }
  if (value->is_number_integer()) {
    const auto count = value->get<std::int64_t>();
    return count > 0 ? count : 0;
  }
  return 0;
}

}  // namespace

codexNotification parseCodexNotification(std::string_view params) {
  codexNotification out;
  if (params.empty()) return out;
  base::Result<Document> parsed = entities::json::Parse(params);
  if (!parsed || !parsed->is_object()) return out;
  const Document& root = *parsed;

  out.threadId = Text(root, wire::kThreadID);
  out.turnId = Text(root, wire::kTurnID);
  out.itemId = Text(root, wire::kItemID);
  out.delta = Text(root, wire::kDelta);
  if (const Document* item = Object(root, wire::kItem)) {
    out.item.id = Text(*item, wire::kID);
    out.item.type = Text(*item, wire::kType);
    out.item.text = Text(*item, wire::kText);
    out.item.query = Text(*item, wire::kQuery);
    if (const Document* action = Object(*item, wire::kAction)) {
      out.item.action =
          codexWebSearchAction{Text(*action, wire::kType), Text(*action, wire::kQuery),
                               Text(*action, wire::kURL), Text(*action, wire::kPattern)};
    }
  }
  if (const Document* turn = Object(root, wire::kTurn)) {
    out.turn.id = Text(*turn, wire::kID);
    out.turn.status = Text(*turn, wire::kStatus);
    if (const Document* error = Object(*turn, wire::kError)) {
      codexTurnError turn_error;
      turn_error.message = Text(*error, wire::kMessage);
      if (const Document* info = Member(*error, wire::kCodexErrorInfo);
          info != nullptr && !info->is_null()) {
        turn_error.codexErrorInfo = info->dump(-1, ' ', false, Document::error_handler_t::replace);
      }
      out.turn.error = std::move(turn_error);
    }
  }
  if (const Document* usage = Object(root, wire::kTokenUsage)) {
    if (const Document* last = Object(*usage, wire::kLast)) {
      out.lastTokenUsage = codexTokens{
          Count(*last, wire::kCachedInputTokens), Count(*last, wire::kInputTokens),
          Count(*last, wire::kOutputTokens), Count(*last, wire::kReasoningOutputTokens)};
    }
  }
  if (const Document* error = Object(root, wire::kError)) {
    out.error = codexError{Text(*error, wire::kMessage)};
  }
  if (const Document* retry = Member(root, wire::kWillRetry);
      retry != nullptr && retry->is_boolean()) {
    out.willRetry = retry->get<bool>();
  }
  return out;
}

}  // namespace providers
