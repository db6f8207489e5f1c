#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace rules::sealing {

// Where a sealed payload belongs. The label parts select the derived key; the data parts form
// the associated data that the cipher authenticates, binding the payload to the very record it
// was sealed for. Each list is joined with one zero byte between parts; every part must be
// non-empty and free of zero bytes.
struct Scope {
  std::vector<std::string> label_parts;
  std::vector<std::string> data_parts;
};

inline constexpr std::string_view kLiveLabel = "direri live v1";
inline constexpr std::string_view kHistoryLabel = "direri history v1";
inline constexpr std::string_view kContextLabel = "direri context v1";

// The intent of a live-channel message: sealed by its sender for one event.
Scope LiveIntentScope(std::string_view sender_channel_user_id, std::string_view event_id);

// A stored session history item.
Scope HistoryItemScope(std::string_view history_id, std::string_view item_id);

// The short summary of a stored history.
Scope HistorySummaryScope(std::string_view history_id);

// The title and name of a coding session.
Scope CodingLabelsScope(std::string_view history_id);

// A coding-thread event without its tool details, and the tool details of that event.
Scope CodingEventScope(std::string_view history_id, std::string_view thread_id,
                       std::string_view event_id, std::uint64_t sequence, std::uint64_t revision);
Scope CodingToolDetailsScope(std::string_view history_id, std::string_view thread_id,
                             std::string_view event_id, std::uint64_t sequence,
                             std::uint64_t revision);

// A saved chat message of an LLM call.
Scope ContextMessageScope();

// The data parts of a keyring envelope or key transfer (its key is a wrapping key, not one
// derived from the keyring, so it has no label parts).
std::vector<std::string> KeyringEnvelopeDataParts(std::string_view envelope_id);

// The parts joined with a zero byte between them, or "invalid scope part %q" (kInvalidScope)
// naming the first empty part or part with a zero byte.
base::Result<std::string> JoinScopeParts(const std::vector<std::string>& parts);

}  // namespace rules::sealing
