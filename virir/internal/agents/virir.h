#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/wake_signal.h"
#include "virir/internal/agents/compaction_plan.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/agents/handlers/incoming_queue.h"
#include "virir/internal/agents/handlers/line_editor.h"
#include "virir/internal/agents/handlers/outputs/expected_output_handler.h"
#include "virir/internal/agents/handlers/session_params.h"
#include "virir/internal/agents/handlers/virir_state.h"
#include "virir/internal/agents/live_connection.h"
#include "virir/internal/agents/llms/manager.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/agents/llms/session_info.h"
#include "virir/internal/agents/session_costs.h"
#include "virir/internal/agents/stream_batcher.h"
#include "virir/internal/agents/transcript/publisher.h"
#include "virir/internal/agents/transcript/session_view.h"
#include "virir/internal/agents/transcript/transcript.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/harnesses/harness.h"
#include "virir/internal/repositories/session.h"
#include "virir/internal/subscriptionusage/collector.h"
#include "virir/internal/voice/responder.h"

namespace config {
struct Config;
}  // namespace config

namespace networking {
class Manager;
}  // namespace networking

namespace pubsub::v1 {
class SessionNotification;
class StepLLMStreamingIntent;
}  // namespace pubsub::v1

namespace agents {

// How long a detail view keeps a device counted as a viewer of the session's content.
inline constexpr std::chrono::minutes kSessionViewerLease{10};
// The final save of a session that ends on an error.
inline constexpr std::chrono::seconds kErrorSaveLimit{15};
// How often Run looks whether the session may start, and how often it takes a new roll call
// while it still waits.
inline constexpr std::chrono::milliseconds kStartPollInterval{100};
inline constexpr std::chrono::seconds kStartRollCallInterval{45};
// The step outcome that ends the session with a session error.
inline constexpr char kUnavailableStep[] = "unavailable";

// What a session changes for tests; the defaults are production.
struct AgentOptions {
  // The clock and lifetime of the session's background work; a background context on the real
  // clock when empty.
  std::optional<base::Context> context;
  // The line editor Run reads from; the terminal's (or none, when standard input carried the
  // launch payload) when null. Must outlive Run.
  handlers::LineEditor* line_editor = nullptr;
  // Ends the process at the end of the leave sequence; ExitProcess when empty.
  handlers::SessionExit::ExitFunction exit;
  // Receives each output line; standard output (through base::PrintableOutputLine) when empty.
  std::function<void(std::string_view)> print;
  // Whether standard input carried the launch payload (the terminal is then not read).
  bool payload_from_stdin = false;
};

// What a model turn ends with: the conversation that answered last (after a pause, its
// continuation) and how the last send went.
struct TurnResult {
  entities::Ref<entities::LLMConversation> conversation;
  base::Result<void> status;
};

// A background tool run that finished: the id of its tool-call item and what it tells the model.
struct BackgroundCompletion {
  std::string itemID;
  std::string note;
};

// One workflow session: the agent's member on the live channel, the step loop, the transcript
// and the session's presence. Made by New, never copied; one per process.
//
// Locks, in the order they are taken: the transcript's update, persistence and summary locks;
// then `mu_` (status, connection, subject, workflow position, metadata and keys); `presence_mu_`
// (members and viewers) and `cost` (the totals) are leaves of their own. No lock of the agent is
// held while it publishes, calls the server or calls into the transcript.
class Virir final : public handlers::VirirState,
                    public llms::LLMSessionInfo,
                    public transcript::SessionView {
 public:
  Virir(networking::Manager& manager, entities::WorkflowChannelUser channel_user,
        entities::WorkflowChannelUser workstation_user, std::string workstation_id,
        repositories::Session repository_session, AgentOptions options);
  ~Virir() override;
  Virir(const Virir&) = delete;
  Virir& operator=(const Virir&) = delete;

  // Runs the session: loads the models, connects, announces and drives the steps. Returns only
  // with an error (a start-up failure or the context's end); every normal end leaves the
  // channel and ends the process.
  base::Result<void> Run(const base::Context& ctx, const entities::Workflow& workflow);

  void SetSessionParam(std::string key, std::any value);
  void SetLLMManager(std::shared_ptr<llms::LLMManager> manager);
  void ConfigureSubscriptionUsage(const config::Config& config);
  void ConfigureHarnesses(std::vector<harnesses::Harness> harnesses);
  std::vector<harnesses::Harness> Harnesses() const;
  void SetDudoZuzuAPIKey(std::string key);
  std::string DudoZuzuAPIKey() const;
  void SetWorkflowSessionMetadata(entities::WorkflowSessionMetadata metadata);
  voice::Responder& VoiceResponder();
  void CloseLLMSessions() override;

  // --- Accessors ---
  std::string GetWorkstationID() const { return workstation_id_; }
  entities::WorkflowChannelUser GetChannelUser() const { return channel_user_; }
  handlers::SessionParams& SessionParams() { return params_; }
  handlers::Handler& Handler() { return *handler_; }
  transcript::Transcript& Transcript() { return *transcript_; }
  SessionCosts::Totals Costs() const { return costs_.Get(); }

  // --- Presence ---
  // Publishes a roll call on the account subject. "no websocket connection available";
  // "failed to send AttendanceRequestIntent: %w".
  base::Result<void> SendAttendanceRequest(const base::Context& ctx);
  // Empties the member list and takes a roll call. "failed to refresh channel users: %w".
  base::Result<void> refreshChannelUsers(const base::Context& ctx);
  // The subject of session content, and whether a device needs it now.
  std::pair<std::string, bool> sessionContentSubject();
  std::string NotifySession(const base::Context& ctx, pubsub::v1::SessionNotification notification);
  void ResolveSessionNotification(const base::Context& ctx, const std::string& id);
  entities::Ref<entities::SubscriptionUsageArtifact> ReadSubscriptionUsage(
      const base::Context& ctx);

  // --- Errors ---
  void SendSessionErrorIntent(const std::string& workflow_id, const std::string& history_id,
                              const std::string& message, const std::string& step_id);
  // Records the error, tells the devices, saves and leaves. Returns only when the exit seam
  // returns (tests).
  base::Error SendErrorAndLeave(const std::string& workflow_id, const std::string& history_id,
                                const std::string& step_id, const std::string& message);

  // --- Streaming ---
  void SendLLMStreamingUpdate(const pubsub::v1::StepLLMStreamingIntent& intent);
  StreamingCallbacks MakeStreamingDeltaCallback(std::string workflow_id, std::string step_id,
                                                std::string conversation_id);
  // Adds one finished conversation to the totals; above the cap the session ends on an error.
  void updateCostsFromConversation(const entities::LLMConversation& conversation);
  base::Result<void> loadAvailableModels(const base::Context& ctx);
  std::vector<entities::Model> AvailableModels() const;

  // --- handlers::VirirState ---
  std::vector<entities::ContentKind> AcceptedContentKindsForStep(
      const entities::WorkflowStep& step, const entities::Workflow& workflow) override;
  void AddChannelUser(const entities::WorkflowChannelUser& member) override;
  void AddToHistories(entities::SessionHistoryItem item) override;
  void AnswerRollCall(const pubsub::v1::WorkflowChannelUser& sender) override;
  void ApplyVoiceResponseGenerationResult(
      const pubsub::v1::VoiceResponseGenerationResultIntent& result) override;
  void CloseLiveScene(const pubsub::v1::LiveSceneCloseIntent& intent) override;
  base::Result<void> DispatchCompactionRequest(
      const entities::CompactionRequestIntent& request) override;
  base::Result<void> DispatchLLMConversationControl(
      const entities::LLMConversationControlIntent& control) override;
  void DispatchSessionMessage(const pubsub::v1::SessionMessageIntent& intent) override;
  void DispatchSessionModelOverride(const entities::SessionModelOverrideIntent& intent) override;
  void DispatchSessionPin(const pubsub::v1::SessionPinIntent& intent) override;
  void DispatchSessionVoiceStreaming(
      const pubsub::v1::SessionVoiceStreamingIntent& intent) override;
  void DispatchToolControl(const entities::ToolControlIntent& control) override;
  void DispatchWorkflowUserMessage(const entities::WorkflowUserMessageIntent& message) override;
  void DispatchWorkflowUserMessageCancel(
      const entities::WorkflowUserMessageCancelIntent& cancel) override;
  void EndRoutineRun() override {}
  void EndSessionWatches() override {}
  std::optional<entities::SessionHistoryItem> FindHistoryByTypeAndStep(
      std::string_view type, std::string_view workflow_id, std::string_view step_id) override;
  void FollowSessions(const pubsub::v1::ChannelMessage&) override {}
  std::vector<entities::WorkflowChannelUser> GetChannelUsers() override;
  std::string GetCurrentHistoryId() override;
  std::string GetCurrentStepID() override;
  std::optional<entities::Workflow> GetCurrentWorkflow() override;
  std::vector<entities::SessionHistoryItem> GetHistories() override;
  std::int32_t GetHistoryKind() override;
  repositories::Session GetRepositorySession() override { return repository_session_; }
  std::optional<std::any> GetSessionParam(std::string_view key) override;
  handlers::VirirWorkflowStatus GetStatus() override;
  handlers::LiveConnection GetWSConnection() override;
  std::optional<entities::WorkflowSessionMetadata> GetWorkflowSessionMetadata() override;
  void HandleSessionDetailRequest(
      const std::string& sender_id,
      const pubsub::v1::WorkflowSessionDetailRequestIntent& request) override;
  void HandleSessionSearchRequest(
      const std::string& sender_id,
      const pubsub::v1::WorkflowSessionSearchRequestIntent& request) override;
  base::Result<void> PersistHistory(const base::Context& ctx, bool final) override;
  void PrepareVoiceInput(const entities::Workflow&, const entities::WorkflowStep&) override {}
  void RejectQueuedUserMessages() override;
  void RemoveChannelUser(const std::string& member_id) override;
  base::Result<bool> RunStepSetup(const base::Context& ctx, const entities::Workflow& workflow,
                                  const entities::WorkflowStep& step,
                                  const std::string& history_id) override;
  void SendHistoryUpdate(const std::string& workflow_id, const std::string& history_id) override;
  void SendToolStreamingUpdate(const std::string& workflow_id, const std::string& step_id,
                               const std::string& tool_name, const std::string& output_type,
                               const std::string& history_id, const std::string& history_item_id,
                               const std::string& output) override;
  void SessionLeft(const entities::WorkflowChannelUser& member) override;
  void SetCurrentStepID(const std::string& step_id) override;
  void SetCurrentWorkflow(const entities::Workflow& workflow) override;
  void SetStatus(handlers::VirirWorkflowStatus status) override;
  std::string SetToolHistoryOutputIntent(const std::string& workflow_id, const std::string& step_id,
                                         const std::string& tool_name,
                                         const std::string& short_summary,
                                         const entities::StepToolOutputIntent& output) override;
  bool SetUserInputAnswer(const std::string& item_id,
                          entities::Ref<entities::StepUserFeedbackIntent> answer) override;
  void StopRoutineRun() override {}
  entities::Ref<entities::MultimodalContent> StoreSessionMedia(
      const base::Context& ctx, entities::Ref<entities::MultimodalContent> content) override;
  std::optional<handlers::IncomingMessage> TakeQueuedUserMessage() override;
  void TakeSessionWatch(const pubsub::v1::SessionWatchIntent&) override {}
  base::Result<std::string> TransformVoiceInputDraft(const base::Context& ctx,
                                                     const entities::Workflow& workflow,
                                                     const entities::WorkflowStep& step,
                                                     const std::string& transcript) override;
  std::shared_ptr<handlers::WakeSignal> UserMessageArrived() override {
    return user_message_arrived_;
  }
  void WaitForNotifications() override;
  std::function<void()> WaitForStepInput(const base::Context& ctx,
                                         const entities::WorkflowStep& step) override;

  // ======================================================================================
  // Model turns of a step. Each group lives in its own source file (named in the heading).
  // A conversation recorded in the history is shared with history updates that other tasks
  // build: turns work on their own copy and publish each change with recordConversation.
  // ======================================================================================

  // --- Output handlers (virir.cpp) ---
  outputs::ExpectedOutputHandlerRegistry& OutputHandlers() { return *output_handler_; }

  // --- Prompt sending, pauses and retries (virir_prompt.cpp) ---
  TurnResult sendPromptWithPause(const base::Context& ctx, const entities::Workflow& workflow,
                                 const entities::WorkflowStep& step, const std::string& history_id,
                                 entities::Ref<entities::LLMConversation> conversation);
  // `messages`, when given, replaces the step messages as the turn's history and receives the
  // paused prompt and partial reply; `observer` sees every delta before the devices do.
  TurnResult sendPromptWithPauseAndMessages(const base::Context& ctx,
                                            const entities::Workflow& workflow,
                                            const entities::WorkflowStep& step,
                                            const std::string& history_id,
                                            entities::Ref<entities::LLMConversation> conversation,
                                            std::vector<entities::ChatMessage>* messages,
                                            providers::DeltaCallback observer);
  void clearPendingPause();
  // Whether a model turn runs now.
  bool llmOperationActive() const;
  // Publishes the conversation's current state into its history item (copy-on-write).
  void recordConversation(const entities::LLMConversation& conversation);
  // The model turn that runs now; guarded by llmControlMu_ once it is the active one.
  struct activeLLMOperation {
    std::string workflowID;
    std::string stepID;
    std::string historyID;
    std::string conversationID;
    std::function<void()> cancel;  // ends the turn's context; may be called again
    std::string streamingText;     // the reply text of the current attempt
    bool pauseRequested = false;
    std::string commandID;  // the pause command that paused it
  };
  // Sends `conversation` with retries of transient failures (at most kMaxLLMAttempts attempts,
  // 2 s, 4 s and 8 s apart on the context's clock). Returns the last error.
  base::Result<void> sendPromptRetrying(const base::Context& ctx,
                                        const entities::Workflow& workflow,
                                        const entities::WorkflowStep& step,
                                        entities::LLMConversation& conversation,
                                        const std::vector<entities::ChatMessage>* messages,
                                        const std::shared_ptr<activeLLMOperation>& operation,
                                        const providers::DeltaCallback& observer);

  // --- Expected-output selection and step messages (virir_selection.cpp) ---
  struct Selection {
    entities::ExpectedOutputSelectionMetadata selection;
    entities::Ref<entities::MultimodalContent> content;  // for the output items
  };
  base::Result<Selection> selectExpectedOutput(const base::Context& ctx,
                                               const entities::Workflow& workflow,
                                               const entities::WorkflowStep& step,
                                               const std::string& selection_prompt,
                                               const std::string& step_prompt,
                                               const std::string& history_id);
  void appendUserMessage(const std::string& text, entities::LLMChatFormatType format,
                         const std::string& language,
                         const entities::Ref<entities::MultimodalContent>& content);
  void appendVirirMessage(const std::string& text, entities::LLMChatFormatType format,
                          const std::string& language,
                          const entities::Ref<entities::MultimodalContent>& content);
  void appendResponseToStepMessages(const entities::Ref<entities::LLMResponse>& response);

  // --- Output items (virir_output_items.cpp) ---
  base::Result<void> processExpectedOutput(
      const base::Context& ctx, const std::string& history_id, const entities::Workflow& workflow,
      const entities::WorkflowStep& step, std::string& next_step,
      const entities::ExpectedOutputSelectionMetadata& selection, const std::string& step_prompt,
      const entities::Ref<entities::MultimodalContent>& content);
  std::optional<entities::LLMModel> llmModelForResult(const entities::OutputItem* item,
                                                      const entities::LLMConversation& answered);

  // --- Questions to the user (virir_questions.cpp) ---
  struct Answer {
    std::string text;
    entities::Ref<entities::MultimodalContent> content;
  };
  struct Question {
    std::string text;
    entities::Ref<entities::RenderSource> display_source;
    entities::NeedUserFeedbackType type = entities::NeedUserFeedbackType::kUnspecified;
    std::vector<entities::ContentKind> accepted;
    entities::Ref<entities::MultimodalContent> reply_content;
    std::vector<entities::Citation> citations;
    std::string source_conversation_id;
    bool pause_checkpoint = false;
    std::string item_id;  // empty: a new ULID
  };
  base::Result<Answer> handleNeedFeedback(const base::Context& ctx,
                                          const entities::Workflow& workflow,
                                          const entities::WorkflowStep& step,
                                          const std::string& history_id, Question question);
  // Waits for the first of: the context's end, either signal (when given), a message on the
  // incoming queue. Only the last yields a message.
  std::optional<handlers::IncomingMessage> waitForInputFromRemote(
      const base::Context& ctx, const std::shared_ptr<handlers::WakeSignal>& queued,
      const std::shared_ptr<handlers::WakeSignal>& completions);
  // Routine runs are not attached to a session yet: these answer "no routine run".
  bool routineRunBlocks() const { return false; }
  void routineRunBlock(const std::string&) {}
  void routineRunResume() {}
  bool routineRunOrchestrated() const { return false; }
  // Grounding links are not resolved yet: no citation is one, and resolving does nothing.
  static bool isGroundingLink(const entities::Citation&) { return false; }
  void resolveGroundingLinks(const std::string&, const std::string&, const std::string&) {}

  // --- Queued user messages and steering (virir_inbox.cpp) ---
  std::vector<entities::WorkflowUserMessageIntent> takeQueuedUserMessages(bool steer_only);
  bool hasQueuedUserMessages();
  base::Result<void> deliverSteerMessages(const base::Context& ctx,
                                          const entities::Workflow& workflow,
                                          const std::string& history_id,
                                          entities::LLMPrompt& prompt);
  std::vector<entities::WorkflowQueuedUserMessage> queuedUserMessagesSnapshot() const;

  // --- Tool runs (virir_inbox.cpp) ---
  std::vector<std::string> backgroundToolItemIDsSnapshot() const;
  bool hasBackgroundCompletions();
  std::vector<BackgroundCompletion> takeBackgroundCompletions();
  void deliverBackgroundCompletions(entities::LLMPrompt& prompt);
  std::shared_ptr<handlers::WakeSignal> BackgroundCompletionArrived() {
    return background_completion_arrived_;
  }

  // --- Model overrides and compaction (virir_compaction.cpp) ---
  entities::OutputItem withSessionModel(const entities::OutputItem& item) const;
  std::vector<entities::SessionModelOverride> sessionModelOverridesSnapshot() const;
  void clearSessionModelOverrides();
  void setActiveOutputItem(std::optional<entities::OutputItem> item);
  std::optional<entities::OutputItem> activeCompactionOutputItem() const;
  TurnResult sendOutputPromptWithCompaction(const base::Context& ctx,
                                            const entities::Workflow& workflow,
                                            const entities::WorkflowStep& step,
                                            const std::string& history_id,
                                            const entities::OutputItem* item,
                                            entities::Ref<entities::LLMConversation> conversation);
  base::Result<void> maybeAutoCompact(const base::Context& ctx, const entities::OutputItem& item,
                                      const entities::LLMConversation& answered);
  entities::Ref<entities::CompactionAvailability> compactionAvailability() const;
  // Applies a model switch against `workflow` (the running one, if any). Refusals, in order:
  // "the model switch does not match the running workflow", "the output item is not part of
  // the running workflow", "a model is required", "%s is not available on this workstation".
  base::Result<void> setSessionModelOverride(const entities::SessionModelOverrideIntent& request,
                                             const std::optional<entities::Workflow>& workflow);
  // Publishes the switch's result while connected. "Failed to send
  // SessionModelOverrideResultIntent: %v".
  void sendSessionModelOverrideResult(const entities::SessionModelOverrideIntent& request,
                                      const base::Result<void>& applied);
  // One compaction of the current step's messages, recorded as a "compaction" history item.
  // "compaction is already in progress", "cannot compact while an LLM conversation is active",
  // "compaction is not configured", the plan's refusals, "compaction output item has no model
  // metadata", "failed to get compaction summary instruction document: %w", "compaction summary
  // instruction document was empty", the summary turn's error, "compaction summary was empty".
  base::Result<void> runCompaction(const base::Context& ctx, const entities::OutputItem* item,
                                   entities::CompactionReason reason, const std::string& request_id,
                                   const std::string& custom_instructions);
  // The context limit of the model in tokens: the available model its parameters select (when
  // they name a provider), else its own catalogue entry's; 0 when none is known.
  std::int64_t contextLimitForModel(const entities::LLMModel* model) const;
  // The plan over copies of the step messages, the history and the current step.
  base::Result<compactionPlan> prepareCompaction(const entities::CompactionConfig& config) const;
  // Inserts the compaction item before the item where the kept tail begins.
  void insertCompactionHistory(entities::SessionHistoryItem item, const std::string& before_id);
  // Attaches the completion record to the compaction item `item_id`.
  void completeCompactionHistory(const std::string& item_id,
                                 entities::Ref<entities::CompactionCompletedIntent> completed);

  // --- Input content and accepted kinds (virir_content.cpp) ---
  std::vector<entities::ContentKind> acceptedContentKindsForModels(
      const std::vector<entities::LLMModel>& models) const;
  struct PreparedContent {
    entities::Ref<entities::MultimodalContent> content;  // what the model gets
    std::string text;                                    // added to the prompt
  };
  base::Result<PreparedContent> prepareInputContent(
      const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content);
  entities::Ref<entities::MultimodalContent> LatestUserImages() const;

  // --- Workflow instructions (virir_instructions.cpp) ---
  base::Result<void> applyWorkflowInstructions(const base::Context& ctx,
                                               const entities::OutputItem* item,
                                               entities::LLMConversation& conversation);

  // --- llms::LLMSessionInfo ---
  std::string GetCurrentHistoryId() const override;
  std::string GetLLMWorkingDirectory() const override;
  std::vector<entities::ChatMessage> GetSessionStepMessages() const override;
  void AppendSessionStepMessages(std::vector<entities::ChatMessage> messages) override;
  base::Result<void> RegisterTemporaryPath(std::string_view path) override;

  // --- transcript::SessionView ---
  bool Connected() const override;
  transcript::ContentSubject SessionContentSubject() override;
  std::string AccountSubject() const override;
  transcript::SessionFacts Facts() const override;
  transcript::SideState UpdateSideState() const override;
  void OpenSessionViewer(std::string_view member_id) override;
  void CloseSessionViewer(std::string_view member_id) override;
  void RegisterChannelUser(const pubsub::v1::WorkflowChannelUser& user) override;

 private:
  struct Presence;

  base::Result<void> connectWebSocket(const base::Context& ctx, handlers::LineEditor& editor,
                                      std::function<void()> cancel_run);
  base::Result<void> handleChat(const base::Context& ctx, handlers::LineEditor& editor);
  // Adds or replaces a member; `resume` starts a catch-up when it became a full viewer.
  void addChannelUser(bool resume, const entities::WorkflowChannelUser& member);
  void clearChannelUsers();
  pubsub::v1::WorkflowChannelUser Sender() const;
  void Print(std::string_view line) const;
  entities::Time Now() const;

  // --- Model overrides and compaction (virir_compaction.cpp) ---
  // The spoken stream of one turn's reply. Spoken responses are not built yet: the observer is
  // empty and Complete does nothing.
  struct WorkflowVoiceStreamCandidate {
    providers::DeltaCallback observer;
    void Complete(const std::string& /*response_text*/, const base::Result<void>& /*status*/) {}
  };
  WorkflowVoiceStreamCandidate newWorkflowVoiceStreamCandidate(
      const entities::VoiceResponseConfig* config, const std::string& history_id,
      const entities::LLMConversation& conversation);

  networking::Manager& manager_;
  AgentOptions options_;
  base::Context ctx_;  // background work: timers, publications, catch-ups

  const entities::WorkflowChannelUser channel_user_;
  const entities::WorkflowChannelUser workstation_user_;
  const std::string workstation_id_;
  repositories::Session repository_session_;

  std::shared_ptr<handlers::IncomingQueue> incoming_;
  std::shared_ptr<handlers::WakeSignal> user_message_arrived_;
  std::shared_ptr<handlers::WakeSignal> background_completion_arrived_;
  std::shared_ptr<outputs::ExpectedOutputHandlerRegistry> output_handler_;

  // mu: status, connection, subjects, workflow position, history id, metadata and keys.
  mutable std::shared_mutex mu_;
  handlers::VirirWorkflowStatus status_ = handlers::VirirWorkflowStatus::PendingStartWorkflow;
  std::shared_ptr<networking::WebSocketConnection> ws_conn_;
  std::string ws_subject_;
  std::string history_id_;
  std::int32_t history_kind_ = transcript::kWorkflowKind;
  std::optional<entities::Workflow> current_workflow_;
  std::string current_step_id_;
  std::optional<entities::WorkflowSessionMetadata> metadata_;
  std::string dudo_zuzu_api_key_;
  bool pinned_ = false;
  std::shared_ptr<llms::LLMManager> llm_manager_;
  std::vector<entities::Model> available_models_;
  std::unique_ptr<subscriptionusage::Collector> subscription_usage_;
  std::vector<harnesses::Harness> harnesses_;

  mutable std::mutex step_messages_mu_;
  std::vector<entities::ChatMessage> step_messages_;

  // Model overrides and compaction (virir_compaction.cpp).
  // modelOverridesMu: a leaf, never held with mu_. Overrides by output item id (byte order).
  mutable std::mutex model_overrides_mu_;
  std::map<std::string, entities::Ref<entities::LLMModel>> session_model_overrides_;
  // compactionMu: tried, never waited for; held for a whole compaction.
  std::mutex compaction_mu_;
  // Guarded by mu_: the output item whose turns run, and whether a compaction runs.
  std::optional<entities::OutputItem> active_output_item_;
  bool compaction_running_ = false;

  // --- Model turns: the running operation and a pause waiting for the next turn ---
  // (virir_prompt.cpp). llmControlMu_ is a leaf lock, never held while calling out.
  mutable std::mutex llmControlMu_;
  std::shared_ptr<activeLLMOperation> activeLLMOperation_;
  std::string pendingPauseCommandID_;

  std::unique_ptr<Presence> presence_;  // presenceMu and what it guards
  handlers::SessionParams params_;
  SessionCosts costs_;
  voice::Responder voice_responder_;

  std::unique_ptr<transcript::Publisher> publisher_;
  std::unique_ptr<transcript::Transcript> transcript_;
  std::unique_ptr<LiveChannel> live_channel_;
  std::unique_ptr<LiveConnection> live_connection_;
  std::unique_ptr<handlers::Handler> handler_;
  base::TaskGroup tasks_;  // last: catch-ups end before the members they use
};

// Makes the session's agent.
std::unique_ptr<Virir> New(networking::Manager& manager, entities::WorkflowChannelUser channel_user,
                           entities::WorkflowChannelUser workstation_user,
                           std::string workstation_id, repositories::Session repository_session,
                           AgentOptions options = {});

// Which of the step's expected outputs runs, without a model turn: the only one. Fails when the
// step has none or several.
base::Result<entities::ExpectedOutput> SelectExpectedOutputWithoutTurn(
    const entities::WorkflowStep& step);
// Runs the selected output's items that need no model turn: a next-step item sets the outcome's
// next step. Fails on an item that needs a model turn.
base::Result<void> ProcessExpectedOutputWithoutTurn(const entities::ExpectedOutput& output,
                                                    entities::WorkflowStepOutputV2& outcome);

}  // namespace agents
