#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/session_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/workflow.h"

// What the transcript needs to know of the session that owns it. The session agent implements
// SessionView; its answers are read without the transcript's own lock held, so an
// implementation may take the agent's locks.
namespace transcript {

// Where session content goes and whether any device needs it now.
struct ContentSubject {
  std::string subject;
  bool needed = false;
};

// A snapshot of the session facts a save, a summary or a page carries.
struct SessionFacts {
  bool workflow_running = false;  // a workflow runs (started, not past its final step)
  std::string workflow_id;
  std::string workflow_title;
  std::string workflow_icon_media_id;
  std::string history_id;
  std::int32_t kind = 0;  // 1 workflow, 3 direct coding
  entities::Ref<entities::WorkflowSessionMetadata> metadata;
  entities::Ref<entities::ForkOrigin> fork_origin;  // the "fork_origin" session parameter
  bool pinned = false;
  std::string current_step_id;
  std::string workstation_id;   // the workstation user's id when set, else the workstation's
  std::string agent_user_name;  // the agent's channel-user name
};

inline constexpr std::int32_t kWorkflowKind = 1;

// The side state a history update carries beside the items.
struct SideState {
  entities::Ref<entities::CompactionAvailability> compaction;
  std::vector<entities::WorkflowQueuedUserMessage> queued_user_messages;
  std::vector<entities::SessionModelOverride> model_overrides;
  std::vector<std::string> background_tool_item_ids;
  std::optional<pubsub::v1::WorkstationSetupStatus> workstation_setup;
};

class SessionView {
 public:
  virtual ~SessionView() = default;

  // Whether the live connection is up; nothing is published while it is not.
  virtual bool Connected() const = 0;
  // The subject of session content and whether a device needs it.
  virtual ContentSubject SessionContentSubject() = 0;
  // "user." + user id + ".workflows".
  virtual std::string AccountSubject() const = 0;
  virtual SessionFacts Facts() const = 0;

  // Side state of later features; absent until they exist.
  virtual SideState UpdateSideState() const { return {}; }
  // The sessions this session watches; none until watches exist.
  virtual std::vector<common::v1::SessionPeer> WatchedSessions() const { return {}; }

  // A detail view's viewer lease: opened or renewed for 10 minutes, or ended.
  virtual void OpenSessionViewer(std::string_view member_id) = 0;
  virtual void CloseSessionViewer(std::string_view member_id) = 0;
  // A roll-call requester joins the session's channel users.
  virtual void RegisterChannelUser(const pubsub::v1::WorkflowChannelUser& user) = 0;
};

}  // namespace transcript
