#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/entities/history.h"

// The compact summary of a running session that every device of the account lists.
namespace transcript {

// Code points of the workflow title and of the first answer a summary carries at most.
inline constexpr std::size_t kSummaryTitleCodePoints = 120;
inline constexpr std::size_t kSummaryFirstInputCodePoints = 200;
// Running background tool item ids a summary carries at most.
inline constexpr std::size_t kSummaryBackgroundToolIds = 20;

// The status, the open question, the start and latest activity, the newest item and the first
// answer, derived from the transcript (`items` in list order; walked in event-time order).
pubsub::v1::WorkflowSessionSummary summarizeHistories(
    const std::vector<entities::SessionHistoryItem>& items);

// A summary split for comparison: the tile is the deterministic encoding of the summary with
// `latest_item` and `revision` cleared; the activity that of a summary holding only
// `latest_item`.
struct SummaryParts {
  std::string tile;
  std::string activity;
};
SummaryParts summaryParts(const pubsub::v1::WorkflowSessionSummary& summary);

}  // namespace transcript
