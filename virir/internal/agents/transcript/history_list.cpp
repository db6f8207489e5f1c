#include "virir/internal/agents/transcript/history_list.h"

#include <utility>

#include "base/text.h"

namespace transcript {
namespace {

using entities::SessionHistoryItem;
using entities::SessionHistoryItemActivityGroup;
using entities::SessionHistoryItemLLMConversation;
using entities::SessionHistoryItemToolCall;

bool IsActivity(const SessionHistoryItem& item) {
  return std::holds_alternative<SessionHistoryItemToolCall>(item.Details) ||
         std::holds_alternative<SessionHistoryItemLLMConversation>(item.Details);
}

std::string_view ActivityHistoryId(const SessionHistoryItem& item) {
  if (const auto* tool = std::get_if<SessionHistoryItemToolCall>(&item.Details)) {
    return tool->HistoryId;
  }
  if (const auto* conversation = std::get_if<SessionHistoryItemLLMConversation>(&item.Details)) {
    return conversation->HistoryId;
  }
  return {};
}

// Newest first when `newest_first`, else oldest first; groups inside groups the same way.
SessionHistoryItemToolCall* FindToolCall(std::vector<SessionHistoryItem>& items, bool newest_first,
                                         const auto& matches) {
  const std::size_t n = items.size();
  for (std::size_t k = 0; k < n; ++k) {
    SessionHistoryItem& item = items[newest_first ? n - 1 - k : k];
    if (auto* tool = std::get_if<SessionHistoryItemToolCall>(&item.Details)) {
      if (matches(item, *tool)) return tool;
    } else if (auto* group = std::get_if<SessionHistoryItemActivityGroup>(&item.Details)) {
      if (auto* found = FindToolCall(group->Items, newest_first, matches)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void AddToHistories(HistoryList& histories, SessionHistoryItem item) {
  if (IsActivity(item) && !histories.empty()) {
    SessionHistoryItem& last = histories.back();
    if (auto* group = std::get_if<SessionHistoryItemActivityGroup>(&last.Details)) {
      for (SessionHistoryItem& member : group->Items) {
        if (member.ID == item.ID) {
          member = std::move(item);
          return;
        }
      }
      if (group->HistoryId.empty()) group->HistoryId = std::string(ActivityHistoryId(item));
      group->Items.push_back(std::move(item));
      return;
    }
    if (IsActivity(last)) {
      if (last.ID == item.ID) {
        last = std::move(item);
        return;
      }
      std::string_view first = base::TrimSpace(ActivityHistoryId(last));
      if (first.empty()) first = base::TrimSpace(ActivityHistoryId(item));
      SessionHistoryItemActivityGroup group;
      group.HistoryId = std::string(first);
      SessionHistoryItem grouped;
      grouped.ID = last.ID;
      grouped.EventTime = last.EventTime;
      grouped.Type = std::string(entities::kItemActivityGroup);
      group.Items.push_back(std::move(last));
      group.Items.push_back(std::move(item));
      grouped.Details = std::move(group);
      histories.back() = std::move(grouped);
      return;
    }
  }
  histories.push_back(std::move(item));
}

std::optional<SessionHistoryItem> FindHistoryByTypeAndStep(const HistoryList& histories,
                                                           std::string_view type,
                                                           std::string_view workflow_id,
                                                           std::string_view step_id) {
  if (type != entities::kItemUserInput) return std::nullopt;
  for (auto it = histories.rbegin(); it != histories.rend(); ++it) {
    if (it->Type != type) continue;
    const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&it->Details);
    if (input == nullptr || input->NeedInputIntent == nullptr) continue;
    if (input->NeedInputIntent->WorkflowID == workflow_id &&
        input->NeedInputIntent->StepID == step_id) {
      return *it;
    }
  }
  return std::nullopt;
}

bool SetUserInputAnswer(HistoryList& histories, std::string_view item_id,
                        entities::Ref<entities::StepUserFeedbackIntent> answer) {
  for (auto it = histories.rbegin(); it != histories.rend(); ++it) {
    if (it->ID != item_id) continue;
    if (auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&it->Details)) {
      input->InputIntent = std::move(answer);
      return true;
    }
  }
  return false;
}

std::string SetToolHistoryOutputIntent(HistoryList& histories, std::string_view workflow_id,
                                       std::string_view step_id, std::string_view tool_name,
                                       std::string_view short_summary,
                                       entities::Ref<entities::StepToolOutputIntent> result) {
  SessionHistoryItem* found_item = nullptr;
  SessionHistoryItemToolCall* tool = FindToolCall(
      histories, true, [&](SessionHistoryItem& item, const SessionHistoryItemToolCall& call) {
        const auto& start = call.StartIntent;
        if (start == nullptr || start->WorkflowID != workflow_id || start->StepID != step_id ||
            start->ToolName != tool_name) {
          return false;
        }
        found_item = &item;
        return true;
      });
  if (tool == nullptr) return "";
  if (!short_summary.empty()) tool->ShortSummary = std::string(short_summary);
  tool->OutputIntent = std::move(result);
  return found_item->ID;
}

SessionHistoryItemToolCall* FindToolCallItem(HistoryList& histories, std::string_view item_id) {
  // Top-level items newest first; a group's members oldest first.
  for (auto it = histories.rbegin(); it != histories.rend(); ++it) {
    if (auto* call = std::get_if<SessionHistoryItemToolCall>(&it->Details)) {
      if (it->ID == item_id) return call;
    } else if (auto* group = std::get_if<SessionHistoryItemActivityGroup>(&it->Details)) {
      auto* tool =
          FindToolCall(group->Items, false,
                       [&](const SessionHistoryItem& item, const SessionHistoryItemToolCall&) {
                         return item.ID == item_id;
                       });
      if (tool != nullptr) return tool;
    }
  }
  return nullptr;
}

bool SetToolHistoryOutputIntentForItem(HistoryList& histories, std::string_view item_id,
                                       entities::Ref<entities::StepToolOutputIntent> result) {
  SessionHistoryItemToolCall* tool = FindToolCallItem(histories, item_id);
  if (tool == nullptr) return false;
  if (result != nullptr && !result->Artifacts.empty()) tool->AutoExpand = true;
  tool->OutputIntent = std::move(result);
  return true;
}

}  // namespace transcript
