#pragma once

// The pure rules of context compaction: token estimates of step messages, which part of a step's
// conversation a compaction replaces and which it keeps, the text the summary model reads, the
// place of the compaction's history item, and what counts as a context overflow. No locks and no
// I/O: the agent hands in copies.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/entities/workflow.h"

namespace agents {

// The two refusals of a plan that find nothing to compact; callers test them by kind.
inline constexpr base::ErrorKind ErrNoCompletedTurnBeforeOpenTail{
    "nothing to compact: no completed turn before the open tail"};
inline constexpr base::ErrorKind ErrNothingBeforeRetainedTurn{
    "nothing to compact before the retained turn"};
// What every "nothing to compact" refusal begins with.
inline constexpr std::string_view kNothingToCompactPrefix = "nothing to compact";

// The compacted step messages no longer begin with the messages the plan was made from (the
// step was cut back or ended while the summary was written).
inline constexpr base::ErrorKind ErrStepMessagesChanged{"step messages changed while compacting"};

// Token estimates, made without a tokenizer: four bytes of text per token, rounded up, and a
// fixed amount per image attachment.
inline constexpr std::uint64_t kBytesPerToken = 4;
inline constexpr std::uint64_t kImageTokenEstimate = 1200;

// (bytes of Content + 3) / 4, plus kImageTokenEstimate for each content part that is an image
// attachment.
std::uint64_t estimateMessageTokens(const entities::ChatMessage& message);
// The sum over `messages`.
std::uint64_t estimateMessages(const std::vector<entities::ChatMessage>& messages);
// The sum over the messages created at or after `since`.
std::uint64_t estimateMessagesAfter(const std::vector<entities::ChatMessage>& messages,
                                    const entities::Time& since);

// The items with every activity group replaced by its members, recursively, in order.
std::vector<entities::SessionHistoryItem> flattenHistoryItems(
    const std::vector<entities::SessionHistoryItem>& items);

// Each message as "[Assistant]: <text>\n\n" (role "virir") or "[User]: <text>\n\n" (any other
// role), the whole trimmed.
std::string serializeMessagesForCompaction(const std::vector<entities::ChatMessage>& messages);

// Whether `item` is the item `id` or holds it inside activity groups, at any depth.
bool historyItemContainsID(const entities::SessionHistoryItem& item, std::string_view id);

// The provider's context-window error (providers::ErrContextWindowExceeded, wrapped or not), or
// a text that, in lower case, contains "context length", "context window", "too many tokens",
// "maximum context", "max context" or "token limit".
bool isContextOverflowError(const base::Error& error);

// What a compaction replaces and what it keeps.
struct compactionPlan {
  std::vector<entities::ChatMessage> messagesToSummarize;  // the leading step messages
  std::vector<entities::ChatMessage> retainedMessages;     // the rest, kept verbatim
  std::string firstRetainedHistoryID;                // the history item where the kept tail begins
  std::vector<std::string> retainedHistoryIDs;       // from that item to the end
  std::vector<std::string> retainedConversationIDs;  // the LLM conversations among them
  std::uint64_t tokensBefore = 0;                    // estimate of all step messages
};

// The plan for the step `current_step_id` from copies of its step messages and of the history:
//  - the window is the (flattened) items after the newest "step_start" of the step, all items
//    without one; it begins instead at the first retained item of the newest completed
//    compaction in it, when that item is in the window;
//  - answered questions ("user_input" items with an answer) mark completed turns; fewer than
//    two: ErrNoCompletedTurnBeforeOpenTail;
//  - the kept tail starts at the newest answered question and reaches back over earlier ones
//    while its estimate is below `RetainedTailTokenCount` and would not go above it;
//  - the messages to summarise are the leading messages created strictly before the tail's
//    start; none: ErrNothingBeforeRetainedTurn.
base::Result<compactionPlan> planCompaction(std::vector<entities::ChatMessage> messages,
                                            const std::vector<entities::SessionHistoryItem>& items,
                                            std::string_view current_step_id,
                                            const entities::CompactionConfig& config);

// Inserts `item` before the first top-level item that is `before_id` or holds it; appends it
// when none does.
void insertCompactionItem(std::vector<entities::SessionHistoryItem>& items,
                          entities::SessionHistoryItem item, std::string_view before_id);

// Attaches `completed` to the compaction item `item_id` (searched inside activity groups too),
// replacing the item's details record rather than writing through a shared one. False when no
// compaction item has that id.
bool completeCompactionItem(std::vector<entities::SessionHistoryItem>& items,
                            std::string_view item_id,
                            entities::Ref<entities::CompactionCompletedIntent> completed);

// The step messages after a compaction: `summary`, the plan's retained messages, then whatever
// was appended to `current` after the plan was made (a turn that ran while the summary was
// written). ErrStepMessagesChanged when `current` no longer begins with the messages the plan
// was made from.
base::Result<std::vector<entities::ChatMessage>> compactedStepMessages(
    const std::vector<entities::ChatMessage>& current, const compactionPlan& plan,
    entities::ChatMessage summary);

}  // namespace agents
