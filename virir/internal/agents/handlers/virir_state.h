#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/handlers/incoming_message.h"
#include "virir/internal/agents/handlers/wake.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/tool_run.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/repositories/session.h"

namespace networking {
class WebSocketConnection;
}  // namespace networking

namespace pubsub::v1 {
class ChannelMessage;
class LiveSceneCloseIntent;
class SessionMessageIntent;
class SessionPinIntent;
class SessionVoiceStreamingIntent;
class SessionWatchIntent;
class VoiceResponseGenerationResultIntent;
class WorkflowChannelUser;
class WorkflowSessionDetailRequestIntent;
class WorkflowSessionSearchRequestIntent;
}  // namespace pubsub::v1

// The session's side of the live channel: intent dispatch, the step body and leaving.
namespace handlers {

// The run state of a session.
enum class VirirWorkflowStatus : std::int32_t {
  PendingStartWorkflow = 0,
  InProgress = 1,
  PendingUserInput = 2,
  Completed = 3,
};

// "PendingStartWorkflow", "InProgress", "PendingUserInput", "Completed"; "Unknown" for any other
// value.
std::string_view String(VirirWorkflowStatus status);

// A voice-input transform asked for by a device; TargetChannelUserID is the member to answer.
struct VoiceInputTransformRequest {
  std::string RequestID;
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string ThreadID;
  std::string WorkstationID;
  std::string RepoKey;
  std::string Transcript;
  std::string TargetChannelUserID;
};

// The live connection and the account subject to publish on; no connection while the session is
// not connected.
struct LiveConnection {
  std::shared_ptr<networking::WebSocketConnection> connection;
  std::string subject;

  explicit operator bool() const { return connection != nullptr; }
};

// The session as the dispatch and the step body reach it; the agent implements it.
//
// Every operation may be called from any task and takes the session's locks itself; none is
// called with a lock of the caller held, and none expects the caller to publish under one.
// Records are handed out as copies: the parts a copy shares with the session's own records
// (its `Ref`s) are never changed in place, so a copy may be read without a lock while the
// session goes on; changes go through the operations below.
//
// The operations of features a session may lack (compaction, steering, model overrides, tool
// control, watches, routines, set-up, live scenes, voice responses) answer as a session
// without the feature does: nothing happens, and an operation with an error result refuses.
class VirirState {
 public:
  virtual ~VirirState() = default;

  virtual std::vector<entities::ContentKind> AcceptedContentKindsForStep(
      const entities::WorkflowStep& step, const entities::Workflow& workflow) = 0;
  virtual void AddChannelUser(const entities::WorkflowChannelUser& member) = 0;
  virtual void AddToHistories(entities::SessionHistoryItem item) = 0;
  // Answers the roll call of `sender`.
  virtual void AnswerRollCall(const pubsub::v1::WorkflowChannelUser& sender) = 0;
  // Registers a cancelable tool's run under its tool-call item id (replacing a run registered
  // there); its stream publishes chunks as the item's terminal output.
  virtual std::shared_ptr<entities::ToolRun> BeginToolRun(const std::string& workflow_id,
                                                          const std::string& step_id,
                                                          const std::string& history_id,
                                                          const std::string& item_id,
                                                          const std::string& tool_name) = 0;
  // The run is over: it leaves the registry unless a newer run took its item id.
  virtual void EndToolRun(entities::ToolRun& run) = 0;
  // The run goes on after its turn: its item shows the background flag.
  virtual void MarkToolRunBackground(entities::ToolRun& run) = 0;
  // A background run ended: it leaves the registry, its item gets `output`, and `note` waits to
  // be told to the model.
  virtual void FinishBackgroundToolRun(entities::ToolRun& run,
                                       const entities::StepToolOutputIntent& output,
                                       const std::string& note) = 0;
  virtual void ApplyVoiceResponseGenerationResult(
      const pubsub::v1::VoiceResponseGenerationResultIntent& result) = 0;
  virtual void CloseLLMSessions() = 0;
  virtual void CloseLiveScene(const pubsub::v1::LiveSceneCloseIntent& intent) = 0;
  virtual base::Result<void> DispatchCompactionRequest(
      const entities::CompactionRequestIntent& request) = 0;
  virtual base::Result<void> DispatchLLMConversationControl(
      const entities::LLMConversationControlIntent& control) = 0;
  virtual void DispatchSessionMessage(const pubsub::v1::SessionMessageIntent& intent) = 0;
  virtual void DispatchSessionModelOverride(const entities::SessionModelOverrideIntent& intent) = 0;
  virtual void DispatchSessionPin(const pubsub::v1::SessionPinIntent& intent) = 0;
  virtual void DispatchSessionVoiceStreaming(
      const pubsub::v1::SessionVoiceStreamingIntent& intent) = 0;
  virtual void DispatchToolControl(const entities::ToolControlIntent& control) = 0;
  virtual void DispatchWorkflowUserMessage(const entities::WorkflowUserMessageIntent& message) = 0;
  virtual void DispatchWorkflowUserMessageCancel(
      const entities::WorkflowUserMessageCancelIntent& cancel) = 0;
  virtual void EndRoutineRun() = 0;
  virtual void EndSessionWatches() = 0;
  // A copy of the latest item of `type` for that workflow and step, or none.
  virtual std::optional<entities::SessionHistoryItem> FindHistoryByTypeAndStep(
      std::string_view type, std::string_view workflow_id, std::string_view step_id) = 0;
  virtual void FollowSessions(const pubsub::v1::ChannelMessage& message) = 0;
  virtual std::vector<entities::WorkflowChannelUser> GetChannelUsers() = 0;
  virtual std::string GetCurrentHistoryId() = 0;
  virtual std::string GetCurrentStepID() = 0;
  virtual std::optional<entities::Workflow> GetCurrentWorkflow() = 0;
  virtual std::vector<entities::SessionHistoryItem> GetHistories() = 0;
  // The numbering of histories.v1.HistoryKind.
  virtual std::int32_t GetHistoryKind() = 0;
  // The session's repositories; the absent handle when it has none.
  virtual repositories::Session GetRepositorySession() = 0;
  virtual std::optional<std::any> GetSessionParam(std::string_view key) = 0;
  virtual VirirWorkflowStatus GetStatus() = 0;
  virtual LiveConnection GetWSConnection() = 0;
  virtual std::optional<entities::WorkflowSessionMetadata> GetWorkflowSessionMetadata() = 0;
  virtual void HandleSessionDetailRequest(
      const std::string& sender_id,
      const pubsub::v1::WorkflowSessionDetailRequestIntent& request) = 0;
  virtual void HandleSessionSearchRequest(
      const std::string& sender_id,
      const pubsub::v1::WorkflowSessionSearchRequestIntent& request) = 0;
  virtual base::Result<void> PersistHistory(const base::Context& ctx, bool final) = 0;
  virtual void PrepareVoiceInput(const entities::Workflow& workflow,
                                 const entities::WorkflowStep& step) = 0;
  virtual void RejectQueuedUserMessages() = 0;
  virtual void RemoveChannelUser(const std::string& member_id) = 0;
  // Whether the step goes on.
  virtual base::Result<bool> RunStepSetup(const base::Context& ctx,
                                          const entities::Workflow& workflow,
                                          const entities::WorkflowStep& step,
                                          const std::string& history_id) = 0;
  virtual void SendHistoryUpdate(const std::string& workflow_id, const std::string& history_id) = 0;
  virtual void SendToolStreamingUpdate(const std::string& workflow_id, const std::string& step_id,
                                       const std::string& tool_name, const std::string& output_type,
                                       const std::string& history_id,
                                       const std::string& history_item_id,
                                       const std::string& output) = 0;
  virtual void SessionLeft(const entities::WorkflowChannelUser& member) = 0;
  virtual void SetCurrentStepID(const std::string& step_id) = 0;
  virtual void SetCurrentWorkflow(const entities::Workflow& workflow) = 0;
  virtual void SetStatus(VirirWorkflowStatus status) = 0;
  // The id of the tool-call item that took the output, or empty.
  virtual std::string SetToolHistoryOutputIntent(const std::string& workflow_id,
                                                 const std::string& step_id,
                                                 const std::string& tool_name,
                                                 const std::string& short_summary,
                                                 const entities::StepToolOutputIntent& output) = 0;
  // Stores `answer` as the answer of the "user_input" item `item_id`; whether the item was
  // found and is one.
  virtual bool SetUserInputAnswer(const std::string& item_id,
                                  entities::Ref<entities::StepUserFeedbackIntent> answer) = 0;
  virtual void StopRoutineRun() = 0;
  // The content with its attachments stored as session media.
  virtual entities::Ref<entities::MultimodalContent> StoreSessionMedia(
      const base::Context& ctx, entities::Ref<entities::MultimodalContent> content) = 0;
  virtual std::optional<IncomingMessage> TakeQueuedUserMessage() = 0;
  virtual void TakeSessionWatch(const pubsub::v1::SessionWatchIntent& intent) = 0;
  virtual base::Result<std::string> TransformVoiceInputDraft(const base::Context& ctx,
                                                             const entities::Workflow& workflow,
                                                             const entities::WorkflowStep& step,
                                                             const std::string& transcript) = 0;
  // The signal offered whenever a user message is queued.
  virtual std::shared_ptr<WakeSignal> UserMessageArrived() = 0;
  virtual void WaitForNotifications() = 0;
  // Returns the function that ends the wait.
  virtual std::function<void()> WaitForStepInput(const base::Context& ctx,
                                                 const entities::WorkflowStep& step) = 0;
};

}  // namespace handlers
