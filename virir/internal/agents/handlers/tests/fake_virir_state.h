#pragma once

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/agents/handlers/channel_publisher.h"
#include "virir/internal/agents/handlers/virir_state.h"

namespace handlers::testing {

// A session that records what is asked of it; every operation takes one lock.
class FakeVirirState : public VirirState {
 public:
  mutable std::mutex mutex;
  // What it answers.
  std::string history_id = "H1";
  std::string step_id;
  std::optional<entities::Workflow> workflow;
  LiveConnection live;
  std::vector<entities::ContentKind> accepted = {entities::ContentKind::kText,
                                                 entities::ContentKind::kImage};
  base::Result<bool> setup_result = true;
  base::Result<void> persist_result;
  std::function<base::Result<std::string>(const base::Context&, const std::string&)> transform;
  std::vector<IncomingMessage> queued_user_messages;
  std::shared_ptr<WakeSignal> arrived = std::make_shared<WakeSignal>();

  // What it was asked.
  std::vector<entities::WorkflowChannelUser> members;
  std::vector<std::string> removed_members;
  std::vector<std::string> left_members;
  std::vector<std::string> roll_calls;
  std::vector<entities::SessionHistoryItem> items;
  std::vector<std::string> calls;  // names of the operations without a record of their own
  std::vector<std::string> streaming_updates;
  std::vector<entities::StepToolOutputIntent> tool_outputs;
  std::vector<VirirWorkflowStatus> statuses;
  std::vector<bool> persisted;  // the final flag of each save
  int follow_sessions = 0;
  int history_updates = 0;
  std::vector<entities::CompactionRequestIntent> compactions;

  void Record(std::string name) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(name));
  }
  bool Called(const std::string& name) const {
    std::lock_guard lock(mutex);
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }

  std::vector<entities::ContentKind> AcceptedContentKindsForStep(
      const entities::WorkflowStep&, const entities::Workflow&) override {
    std::lock_guard lock(mutex);
    return accepted;
  }
  void AddChannelUser(const entities::WorkflowChannelUser& member) override {
    std::lock_guard lock(mutex);
    members.push_back(member);
  }
  void AddToHistories(entities::SessionHistoryItem item) override {
    std::lock_guard lock(mutex);
    items.push_back(std::move(item));
  }
  void AnswerRollCall(const pubsub::v1::WorkflowChannelUser& sender) override {
    std::lock_guard lock(mutex);
    roll_calls.push_back(sender.id());
  }
  std::shared_ptr<entities::ToolRun> BeginToolRun(const std::string& workflow_id,
                                                  const std::string& step_id,
                                                  const std::string& history_id_of_run,
                                                  const std::string& item_id,
                                                  const std::string& tool_name) override {
    Record("BeginToolRun");
    return std::make_shared<entities::ToolRun>(item_id, workflow_id, step_id, history_id_of_run,
                                               tool_name, false, nullptr, entities::Signal(),
                                               entities::Signal());
  }
  void EndToolRun(entities::ToolRun&) override { Record("EndToolRun"); }
  void MarkToolRunBackground(entities::ToolRun&) override { Record("MarkToolRunBackground"); }
  void FinishBackgroundToolRun(entities::ToolRun&, const entities::StepToolOutputIntent&,
                               const std::string&) override {
    Record("FinishBackgroundToolRun");
  }
  void ApplyVoiceResponseGenerationResult(
      const pubsub::v1::VoiceResponseGenerationResultIntent&) override {
    Record("ApplyVoiceResponseGenerationResult");
  }
  void CloseLLMSessions() override { Record("CloseLLMSessions"); }
  void CloseLiveScene(const pubsub::v1::LiveSceneCloseIntent&) override {
    Record("CloseLiveScene");
  }
  base::Result<void> DispatchCompactionRequest(
      const entities::CompactionRequestIntent& request) override {
    std::lock_guard lock(mutex);
    compactions.push_back(request);
    return base::Fail("compaction is not configured");
  }
  base::Result<void> DispatchLLMConversationControl(
      const entities::LLMConversationControlIntent&) override {
    Record("DispatchLLMConversationControl");
    return {};
  }
  void DispatchSessionMessage(const pubsub::v1::SessionMessageIntent&) override {
    Record("DispatchSessionMessage");
  }
  void DispatchSessionModelOverride(const entities::SessionModelOverrideIntent&) override {
    Record("DispatchSessionModelOverride");
  }
  void DispatchSessionPin(const pubsub::v1::SessionPinIntent&) override {
    Record("DispatchSessionPin");
  }
  void DispatchSessionVoiceStreaming(const pubsub::v1::SessionVoiceStreamingIntent&) override {
    Record("DispatchSessionVoiceStreaming");
  }
  void DispatchToolControl(const entities::ToolControlIntent&) override {
    Record("DispatchToolControl");
  }
  void DispatchWorkflowUserMessage(const entities::WorkflowUserMessageIntent&) override {
    Record("DispatchWorkflowUserMessage");
  }
  void DispatchWorkflowUserMessageCancel(
      const entities::WorkflowUserMessageCancelIntent&) override {
    Record("DispatchWorkflowUserMessageCancel");
  }
  void EndRoutineRun() override { Record("EndRoutineRun"); }
  void EndSessionWatches() override { Record("EndSessionWatches"); }
  std::optional<entities::SessionHistoryItem> FindHistoryByTypeAndStep(
      std::string_view type, std::string_view workflow_id, std::string_view step) override {
    std::lock_guard lock(mutex);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (it->Type != type) continue;
      if (const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&it->Details)) {
        if (input->NeedInputIntent && (input->NeedInputIntent->WorkflowID != workflow_id ||
                                       input->NeedInputIntent->StepID != step)) {
          continue;
        }
      }
      return *it;
    }
    return std::nullopt;
  }
  void FollowSessions(const pubsub::v1::ChannelMessage&) override {
    std::lock_guard lock(mutex);
    ++follow_sessions;
  }
  std::vector<entities::WorkflowChannelUser> GetChannelUsers() override {
    std::lock_guard lock(mutex);
    return members;
  }
  std::string GetCurrentHistoryId() override {
    std::lock_guard lock(mutex);
    return history_id;
  }
  std::string GetCurrentStepID() override {
    std::lock_guard lock(mutex);
    return step_id;
  }
  std::optional<entities::Workflow> GetCurrentWorkflow() override {
    std::lock_guard lock(mutex);
    return workflow;
  }
  std::vector<entities::SessionHistoryItem> GetHistories() override {
    std::lock_guard lock(mutex);
    return items;
  }
  std::int32_t GetHistoryKind() override { return 1; }
  repositories::Session GetRepositorySession() override { return {}; }
  std::optional<std::any> GetSessionParam(std::string_view) override { return std::nullopt; }
  VirirWorkflowStatus GetStatus() override {
    std::lock_guard lock(mutex);
    return statuses.empty() ? VirirWorkflowStatus::PendingStartWorkflow : statuses.back();
  }
  LiveConnection GetWSConnection() override {
    std::lock_guard lock(mutex);
    return live;
  }
  std::optional<entities::WorkflowSessionMetadata> GetWorkflowSessionMetadata() override {
    return std::nullopt;
  }
  void HandleSessionDetailRequest(const std::string&,
                                  const pubsub::v1::WorkflowSessionDetailRequestIntent&) override {
    Record("HandleSessionDetailRequest");
  }
  void HandleSessionSearchRequest(const std::string&,
                                  const pubsub::v1::WorkflowSessionSearchRequestIntent&) override {
    Record("HandleSessionSearchRequest");
  }
  base::Result<void> PersistHistory(const base::Context&, bool final) override {
    std::lock_guard lock(mutex);
    persisted.push_back(final);
    return persist_result;
  }
  void PrepareVoiceInput(const entities::Workflow&, const entities::WorkflowStep&) override {
    Record("PrepareVoiceInput");
  }
  void RejectQueuedUserMessages() override { Record("RejectQueuedUserMessages"); }
  void RemoveChannelUser(const std::string& member_id) override {
    std::lock_guard lock(mutex);
    removed_members.push_back(member_id);
  }
  base::Result<bool> RunStepSetup(const base::Context&, const entities::Workflow&,
                                  const entities::WorkflowStep&, const std::string&) override {
    std::lock_guard lock(mutex);
    return setup_result;
  }
  void SendHistoryUpdate(const std::string&, const std::string&) override {
    std::lock_guard lock(mutex);
    ++history_updates;
  }
  void SendToolStreamingUpdate(const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&,
                               const std::string& output) override {
    std::lock_guard lock(mutex);
    streaming_updates.push_back(output);
  }
  void SessionLeft(const entities::WorkflowChannelUser& member) override {
    std::lock_guard lock(mutex);
    left_members.push_back(member.ID);
  }
  void SetCurrentStepID(const std::string& id) override {
    std::lock_guard lock(mutex);
    step_id = id;
  }
  void SetCurrentWorkflow(const entities::Workflow& w) override {
    std::lock_guard lock(mutex);
    workflow = w;
  }
  void SetStatus(VirirWorkflowStatus status) override {
    std::lock_guard lock(mutex);
    statuses.push_back(status);
  }
  std::string SetToolHistoryOutputIntent(const std::string&, const std::string&, const std::string&,
                                         const std::string&,
                                         const entities::StepToolOutputIntent& output) override {
    std::lock_guard lock(mutex);
    tool_outputs.push_back(output);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      auto* call = std::get_if<entities::SessionHistoryItemToolCall>(&it->Details);
      if (call && call->StartIntent && call->StartIntent->ToolName == output.ToolName &&
          !call->OutputIntent) {
        call->OutputIntent = std::make_shared<entities::StepToolOutputIntent>(output);
        return it->ID;
      }
    }
    return "";
  }
  bool SetUserInputAnswer(const std::string& item_id,
                          entities::Ref<entities::StepUserFeedbackIntent> answer) override {
    std::lock_guard lock(mutex);
    for (auto& item : items) {
      auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&item.Details);
      if (item.ID == item_id && input != nullptr) {
        input->InputIntent = std::move(answer);
        return true;
      }
    }
    return false;
  }
  void StopRoutineRun() override { Record("StopRoutineRun"); }
  entities::Ref<entities::MultimodalContent> StoreSessionMedia(
      const base::Context&, entities::Ref<entities::MultimodalContent> content) override {
    return content;
  }
  std::optional<IncomingMessage> TakeQueuedUserMessage() override {
    std::lock_guard lock(mutex);
    if (queued_user_messages.empty()) return std::nullopt;
    IncomingMessage message = std::move(queued_user_messages.front());
    queued_user_messages.erase(queued_user_messages.begin());
    return message;
  }
  void TakeSessionWatch(const pubsub::v1::SessionWatchIntent&) override {
    Record("TakeSessionWatch");
  }
  base::Result<std::string> TransformVoiceInputDraft(const base::Context& ctx,
                                                     const entities::Workflow&,
                                                     const entities::WorkflowStep&,
                                                     const std::string& transcript) override {
    Record("TransformVoiceInputDraft");
    if (transform) return transform(ctx, transcript);
    return "transformed: " + transcript;
  }
  std::shared_ptr<WakeSignal> UserMessageArrived() override { return arrived; }
  void WaitForNotifications() override { Record("WaitForNotifications"); }
  std::function<void()> WaitForStepInput(const base::Context&,
                                         const entities::WorkflowStep&) override {
    Record("WaitForStepInput");
    return [this] { Record("StepInputWaitEnded"); };
  }
};

// Records the handler's own publications.
class RecordingPublisher : public ChannelPublisher {
 public:
  struct VoiceResult {
    std::string request_id, text, error, target;
  };
  std::mutex mutex;
  std::vector<std::string> events;  // "leave", "close", "feedback", "client_action", "voice"
  std::vector<VoiceResult> voice_results;
  std::vector<entities::StepUserFeedbackIntent> feedback;
  std::vector<entities::ClientActionIntent> actions;
  base::Result<void> leave_result;

  void Note(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  base::Result<void> SendLeaveEvent(const base::Context&, networking::WebSocketConnection&,
                                    const std::string&,
                                    const entities::WorkflowChannelUser&) override {
    Note("leave");
    return leave_result;
  }
  base::Result<void> Close(networking::WebSocketConnection&) override {
    Note("close");
    return {};
  }
  base::Result<void> SendVoiceInputTransformResult(
      const base::Context&, networking::WebSocketConnection&, const std::string&,
      const entities::WorkflowChannelUser&, const VoiceInputTransformRequest& request,
      const std::string& text, const std::string& error) override {
    std::lock_guard lock(mutex);
    events.push_back("voice");
    voice_results.push_back({request.RequestID, text, error, request.TargetChannelUserID});
    return {};
  }
  base::Result<void> SendUserFeedback(const base::Context&, networking::WebSocketConnection&,
                                      const std::string&, const entities::WorkflowChannelUser&,
                                      const entities::StepUserFeedbackIntent& intent) override {
    std::lock_guard lock(mutex);
    events.push_back("feedback");
    feedback.push_back(intent);
    return {};
  }
  base::Result<void> SendClientAction(const base::Context&, networking::WebSocketConnection&,
                                      const std::string&, const entities::WorkflowChannelUser&,
                                      const entities::ClientActionIntent& action) override {
    std::lock_guard lock(mutex);
    events.push_back("client_action");
    actions.push_back(action);
    return {};
  }
  bool DeliverClientActionResult(const pubsub::v1::ClientActionResultIntent&) override {
    Note("client_action_result");
    return true;
  }
};

}  // namespace handlers::testing
