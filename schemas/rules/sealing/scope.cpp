#include "schemas/rules/sealing/scope.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "schemas/rules/sealing/errors.h"

namespace rules::sealing {
namespace {

Scope HistoryScope(std::string_view history_id, std::vector<std::string> data_parts) {
  return Scope{{std::string(kHistoryLabel), std::string(history_id)}, std::move(data_parts)};
}

std::vector<std::string> EventDataParts(std::string_view kind, std::string_view thread_id,
                                        std::string_view event_id, std::uint64_t sequence,
                                        std::uint64_t revision) {
  return {std::string(kind), std::string(thread_id), std::string(event_id),
          fmt::format("{}", sequence), fmt::format("{}", revision)};
}

}  // namespace

Scope LiveIntentScope(std::string_view sender_channel_user_id, std::string_view event_id) {
  return Scope{{std::string(kLiveLabel)},
               {"message", std::string(sender_channel_user_id), std::string(event_id)}};
}

Scope HistoryItemScope(std::string_view history_id, std::string_view item_id) {
  return HistoryScope(history_id, {"item", std::string(item_id)});
}

Scope HistorySummaryScope(std::string_view history_id) {
  return HistoryScope(history_id, {"summary"});
}

Scope CodingLabelsScope(std::string_view history_id) {
  return HistoryScope(history_id, {"labels"});
}

Scope CodingEventScope(std::string_view history_id, std::string_view thread_id,
                       std::string_view event_id, std::uint64_t sequence, std::uint64_t revision) {
  return HistoryScope(history_id, EventDataParts("event", thread_id, event_id, sequence, revision));
}

Scope CodingToolDetailsScope(std::string_view history_id, std::string_view thread_id,
                             std::string_view event_id, std::uint64_t sequence,
                             std::uint64_t revision) {
  return HistoryScope(history_id,
                      EventDataParts("details", thread_id, event_id, sequence, revision));
}

Scope ContextMessageScope() { return Scope{{std::string(kContextLabel)}, {"message"}}; }

std::vector<std::string> KeyringEnvelopeDataParts(std::string_view envelope_id) {
  return {"keyring", std::string(envelope_id)};
}

base::Result<std::string> JoinScopeParts(const std::vector<std::string>& parts) {
  if (parts.empty()) return base::Fail(kInvalidScope, "invalid scope part \"\"");
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty() || part.find('\0') != std::string::npos) {
      return base::Fail(kInvalidScope, fmt::format("invalid scope part {}", base::Quote(part)));
    }
    if (!joined.empty()) joined.push_back('\0');
    joined += part;
  }
  return joined;
}

}  // namespace rules::sealing
