#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/history.h"

// The rules of a session's transcript: how items join the list, how a step's question is found
// again and how a tool call's result is attached. These functions work on a list the caller
// guards; Transcript holds the list under its lock.
namespace transcript {

using HistoryList = std::vector<entities::SessionHistoryItem>;

// Adds `item` at the end. A tool call or model conversation that follows another one (or an
// activity group) folds into one "activity_group" item that keeps the id and time of its first
// member; one with the id of the last item (or of a member of the last group) replaces it.
void AddToHistories(HistoryList& histories, entities::SessionHistoryItem item);

// The newest top-level "user_input" item whose question has `workflow_id` and `step_id`, as a
// copy; none for any other `type`. Members of activity groups are not searched. The answer is
// recorded with SetUserInputAnswer, never through the copy.
std::optional<entities::SessionHistoryItem> FindHistoryByTypeAndStep(const HistoryList& histories,
                                                                     std::string_view type,
                                                                     std::string_view workflow_id,
                                                                     std::string_view step_id);

// Records `answer` on the user-input item `item_id` (top level). False when there is none.
bool SetUserInputAnswer(HistoryList& histories, std::string_view item_id,
                        entities::Ref<entities::StepUserFeedbackIntent> answer);

// Attaches `result` to the newest tool call started with `workflow_id`, `step_id` and
// `tool_name` (groups searched newest member first); a non-empty `short_summary` replaces the
// item's. Returns the item's id, or "" when none matches.
std::string SetToolHistoryOutputIntent(HistoryList& histories, std::string_view workflow_id,
                                       std::string_view step_id, std::string_view tool_name,
                                       std::string_view short_summary,
                                       entities::Ref<entities::StepToolOutputIntent> result);

// The tool call `item_id`: top-level items newest first, a group's members oldest first (nested
// groups included). Null when no item has that id. The pointer is valid until the list changes;
// parts it shares with copies are replaced, never written through.
entities::SessionHistoryItemToolCall* FindToolCallItem(HistoryList& histories,
                                                       std::string_view item_id);

// Attaches `result` to the tool call `item_id` (groups searched oldest member first); a result
// with artifacts sets AutoExpand, which then stays set. False when no item has that id.
bool SetToolHistoryOutputIntentForItem(HistoryList& histories, std::string_view item_id,
                                       entities::Ref<entities::StepToolOutputIntent> result);

}  // namespace transcript
