#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/v1/coding_types.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace rules::histories {

// The short summary that a sealed save carries, sealed, in `sealed_summary`.

// A workflow session's summary: the text of the first user input (an input item with the
// user's answer) among the items of this save; empty when the save holds none.
std::string WorkflowSummaryText(std::span<const ::pubsub::v1::SessionHistoryItem> save_items);

// A coding thread's summary: the thread's title when it is not blank, else the text of the first
// user message among the checkpoint's events.
std::string CodingSummaryText(const common::v1::CodingSessionMetadata& metadata,
                              std::span<const ::pubsub::v1::CodingThreadEvent> events);

// The plaintext to seal into `sealed_summary`: a serialized `histories.v1.HistoryItem` in which
// only `short_summary` is set. Nothing for an empty text, which is sent without a summary.
std::optional<std::string> SummaryPlaintext(const std::string& text);

}  // namespace rules::histories
