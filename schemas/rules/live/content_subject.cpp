#include "schemas/rules/live/content_subject.h"

#include <algorithm>

namespace rules::live {

using pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_CLOSE;
using pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_KEEP_OPEN;
using pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_LOAD_OLDER;
using pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN;

void SessionViewers::Apply(std::string_view member_id,
                           pubsub::v1::WorkflowSessionDetailAction action, Clock::time_point now) {
  if (member_id.empty()) return;
  switch (action) {
    case WORKFLOW_SESSION_DETAIL_ACTION_OPEN:
    case WORKFLOW_SESSION_DETAIL_ACTION_LOAD_OLDER:
    case WORKFLOW_SESSION_DETAIL_ACTION_KEEP_OPEN:
      until_.insert_or_assign(std::string(member_id), now + kViewWindow);
      break;
    case WORKFLOW_SESSION_DETAIL_ACTION_CLOSE:
      if (auto it = until_.find(member_id); it != until_.end()) until_.erase(it);
      break;
    default:
      break;
  }
}

std::vector<std::string> SessionViewers::Live(Clock::time_point now) {
  std::erase_if(until_, [&](const auto& entry) { return entry.second <= now; });
  std::vector<std::string> ids;
  for (const auto& [id, until] : until_) ids.push_back(id);
  return ids;
}

ContentRoute ChooseContentRoute(std::span<const KnownMember> members,
                                std::span<const std::string> viewer_ids) {
  const bool full_history_app_present = std::any_of(
      members.begin(), members.end(),
      [](const KnownMember& member) { return IsPresentApp(member) && !member.follows_summaries; });
  if (viewer_ids.empty()) {
    return full_history_app_present ? ContentRoute::kAccountSubject : ContentRoute::kNowhere;
  }
  const bool every_viewer_listens =
      std::all_of(viewer_ids.begin(), viewer_ids.end(), [&](const std::string& id) {
        auto it = std::find_if(members.begin(), members.end(),
                               [&](const KnownMember& member) { return member.id == id; });
        return it != members.end() && it->uses_session_subject;
      });
  if (every_viewer_listens && !full_history_app_present) return ContentRoute::kSessionSubject;
  return ContentRoute::kAccountSubject;
}

}  // namespace rules::live
