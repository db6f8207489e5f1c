#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/intent_kinds.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/time.h"

// Members of the live channel as the agent sees them.
namespace entities {

struct WorkflowChannelUser {
  std::string ID;  // channel-user id
  std::string Name;
  entities::DeviceType DeviceType = entities::DeviceType::kUnspecified;
  ChannelUserStatus Status = ChannelUserStatus::kUnspecified;
  Time LastSeen;
  std::string HistoryID;           // for an agent, its session's history id
  std::string ViewingHistoryID;    // the session the member is looking at
  bool SessionSummaries = false;   // takes workflow-session summaries instead of full items
  bool SessionSubject = false;     // listens on session subjects
  bool LeanCodingSummary = false;  // takes the lean coding summary

  // Online.
  bool IsForeground() const;
  // Away or offline.
  bool IsAway() const;
  // A mobile device or the desktop application.
  bool IsApp() const;
  // An app that takes full history items (not summaries).
  bool IsItemsApp() const;
  // Online and looking at the session `history_id`, which must not be empty.
  bool IsViewing(std::string_view history_id) const;

  friend bool operator==(const WorkflowChannelUser&, const WorkflowChannelUser&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("name", s.Name);
    v("device_type", s.DeviceType);
    v("status", s.Status);
    v("last_seen", s.LastSeen);
    v("history_id", s.HistoryID);
    v("viewing_history_id", s.ViewingHistoryID);
    v("session_summaries", s.SessionSummaries);
    v("session_subject", s.SessionSubject);
    v("lean_coding_summary", s.LeanCodingSummary);
  }
};

// A member with a fresh ULID as id, last seen now, everything else empty.
WorkflowChannelUser NewWorkflowChannelUser(std::string name, DeviceType device_type,
                                           ChannelUserStatus status);
// The same with the id and the time taken from `new_id` and `now`.
WorkflowChannelUser NewWorkflowChannelUser(std::string name, DeviceType device_type,
                                           ChannelUserStatus status,
                                           const std::function<std::string()>& new_id,
                                           const Clock& now);

// The header put in front of a message that another session's agent sent: it names the session
// (its name in double quotes, or "another session"; an absent peer counts as one without a name
// or history id), says the message is not the user's own answer, and carries the hint on how to
// read the other session's messages and the hint on how to reply.
std::string SessionMessageHeader(const SessionPeer* peer, std::string_view reading_hint,
                                 std::string_view reply_hint);

}  // namespace entities
