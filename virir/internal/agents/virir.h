#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
#include "virir/internal/agents/handlers/tools/workstation.h"
#include "virir/internal/agents/handlers/virir_state.h"
#include "virir/internal/agents/live_connection.h"
#include "virir/internal/agents/llms/manager.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/agents/llms/session_info.h"
#include "virir/internal/agents/session_costs.h"
#include "virir/internal/agents/stream_batcher.h"
#include "virir/internal/agents/tool_runs.h"
#include "virir/internal/agents/transcript/publisher.h"
#include "virir/internal/agents/transcript/session_view.h"
#include "virir/internal/agents/transcript/transcript.h"
#include "virir/internal/agents/user_inbox.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/harnesses/harness.h"
#include "virir/internal/repositories/session.h"
#include "virir/internal/subscriptionusage/collector.h"
#include "virir/internal/subscriptionusage/summary.h"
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

// One workflow session: the agent's member on the live channel, the step loop, the transcript
// and the session's presence. Made by New, never copied; one per process.
//
// Locks, in the order they are taken: the transcript's update, persistence and summary locks;
// then `mu_` (status, connection, subject, workflow position, metadata and keys); `presence_mu_`
// (members and viewers) and `cost` (the totals) are leaves of their own. No lock of the agent is
// held while it publishes, calls the server or calls into the transcript.
class Virir final : public handlers::VirirState,
                    public llms::LLMSessionInfo,
                    public transcript::SessionView,
                    public tools::SubscriptionUsageReader {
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
  // The connected usage on this computer (the collector's snapshot, cached for a minute); none
  // before ConfigureSubscriptionUsage.
  std::optional<entities::SubscriptionUsageArtifact> ReadSubscriptionUsage(
      const base::Context& ctx) override;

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
  // After an unreadable selection reply: up to three correction turns. "failed to send prompt:
  // %w"; "failed to retry expected output selection after 3 attempts".
  base::Result<entities::ExpectedOutputSelectionMetadata> retryExpectedOutputSelection(
      const base::Context& ctx, const entities::Workflow& workflow,
      const entities::WorkflowStep& step, const std::string& history_id,
      const entities::LLMPrompt& failed_prompt, const std::string& failed_reply,
      const std::string& read_error, const entities::Ref<entities::LLMModel>& model);
  // A new conversation (new ULID, created and updated now).
  entities::Ref<entities::LLMConversation> newConversation(
      entities::Ref<entities::LLMPrompt> prompt, entities::Ref<entities::LLMModel> model,
      std::string_view type) const;
  // Records a selection turn and sends it: the conversation that answered, or "failed to send
  // prompt: %w" after a history update.
  base::Result<entities::Ref<entities::LLMConversation>> sendSelectionTurn(
      const base::Context& ctx, const entities::Workflow& workflow,
      const entities::WorkflowStep& step, const std::string& history_id,
      const entities::Ref<entities::LLMConversation>& conversation);
  // Records a copy of the conversation as an "llm_conversation" item and sends a history update.
  void addConversationToHistory(const std::string& workflow_id, const std::string& step_id,
                                const std::string& output_item_id, const std::string& history_id,
                                const entities::LLMConversation& conversation);
  // recordConversation, then a history update.
  void publishConversation(const entities::Workflow& workflow, const std::string& history_id,
                           const entities::LLMConversation& conversation);
  // A response without a format type counts as "CODE", and "CODE" without a language as "xml";
  // the message keeps a copy of the response's OpenAI output items and model.
  void appendResponseToStepMessages(const entities::Ref<entities::LLMResponse>& response);
  // Appends nothing for an empty text without content parts; the message owns a deep copy of
  // the content. `openai_source`, when it has OpenAI output items, lends them and its model.
  void appendStepMessage(std::string role, const std::string& text,
                         entities::LLMChatFormatType format, const std::string& language,
                         const entities::Ref<entities::MultimodalContent>& content,
                         const entities::LLMResponse* openai_source);

  // --- Output items (virir_output_items.cpp) ---
  base::Result<void> processExpectedOutput(
      const base::Context& ctx, const std::string& history_id, const entities::Workflow& workflow,
      const entities::WorkflowStep& step, std::string& next_step,
      const entities::ExpectedOutputSelectionMetadata& selection, const std::string& step_prompt,
      const entities::Ref<entities::MultimodalContent>& content);
  std::optional<entities::LLMModel> llmModelForResult(const entities::OutputItem* item,
                                                      const entities::LLMConversation& answered);
  // What running one output item asks of the items after it.
  enum class OutputItemResult {
    kNext = 0,    // go on with the next item
    kStop = 1,    // the session was aborted
    kFinish = 2,  // a routine run finished its work: jump to the final step
  };
  // One item: its first turn, then handler calls and follow-up turns until a handler is done,
  // kMaxOutputItemFollowUps counted follow-ups ran, the session is aborted or a routine run
  // finishes. "response output item %s has no model metadata"; "failed to deliver queued user
  // messages: %w"; "failed to send prompt: %w"; "failed to auto-compact conversation: %w";
  // "eo gen 117 handler not found: %s"; "failed to handle expected output: %w"; "failed to
  // handle expected output result: %w".
  base::Result<OutputItemResult> runOutputItem(
      const base::Context& ctx, const std::string& history_id, const entities::Workflow& workflow,
      const entities::WorkflowStep& step, const std::string& prompt,
      const entities::Ref<entities::MultimodalContent>& content, const std::string& handler_key,
      const entities::OutputItem& item);
  // The follow-up turn of a handler's result (a question to the user first for status 5).
  // "failed to handle need feedback: %w"; "failed to get model for result: %d".
  base::Result<entities::Ref<entities::LLMConversation>> handleExpectedOutputResult(
      const base::Context& ctx, const entities::Workflow& workflow,
      const entities::WorkflowStep& step, const std::string& history_id,
      const entities::PromptResult& result, const entities::LLMConversation& answered);
  // After an answered output turn: appends its prompt and normalised response to the step
  // messages and adds its costs; returns the normalised copy.
  entities::Ref<entities::LLMConversation> finishTurn(
      entities::Ref<entities::LLMConversation> answered);

  // --- Seams of later features (virir_seams.cpp) ---
  // Set-up status: nothing is shown until the set-up status feature exists.
  void clearSetupStatus();
  void beginSetupStatus(const std::string& workflow_id, const entities::WorkflowStep& step,
                        const std::vector<entities::SetupRequirement>& missing,
                        const entities::OutputItem& item);
  void updateSetupStatus(const entities::PromptResult& result);
  // Watches the set-up's background jobs until `ctx` ends: returns at once.
  void watchSetupJobs(const base::Context& ctx, const std::string& workflow_id,
                      const std::string& history_id);
  void recheckSetup();
  void answerSetupQuestion();
  // How a routine run treats a question (kNone: no routine run).
  enum class RoutineReply { kNone = 0, kFinish = 1, kRemind = 2 };
  RoutineReply routineRunReply(const entities::PromptResult& result);
  entities::PromptResult idleReplyReminder(const entities::PromptResult& result);
  // Speaks a question: nothing while voice responses are off.
  void scheduleWorkflowVoiceResponse(const entities::Ref<entities::VoiceResponseConfig>& config,
                                     const std::string& text, const std::string& history_id,
                                     const std::string& conversation_id);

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

  // --- Queued user messages and steering (virir_inbox.cpp; combinedUserMessage and
  // steerPromptText in user_inbox.h) ---
  // Takes queued messages by the rules of UserInbox::Take.
  std::vector<entities::WorkflowUserMessageIntent> takeQueuedUserMessages(bool steer_only);
  bool hasQueuedUserMessages();
  // Takes the steering messages, records each as a "user_message" item, publishes one history
  // update and adds them to `prompt` (text and prepared content). An error of the content's
  // preparation comes back as is; the messages stay taken and recorded.
  base::Result<void> deliverSteerMessages(const base::Context& ctx,
                                          const entities::Workflow& workflow,
                                          const std::string& history_id,
                                          entities::LLMPrompt& prompt);
  std::vector<entities::WorkflowQueuedUserMessage> queuedUserMessagesSnapshot() const;

  // --- Tool runs (virir_inbox.cpp; backgroundCompletionText in tool_runs.h) ---
  std::shared_ptr<entities::ToolRun> BeginToolRun(const std::string& workflow_id,
                                                  const std::string& step_id,
                                                  const std::string& history_id,
                                                  const std::string& item_id,
                                                  const std::string& tool_name) override;
  void EndToolRun(entities::ToolRun& run) override;
  void MarkToolRunBackground(entities::ToolRun& run) override;
  void FinishBackgroundToolRun(entities::ToolRun& run, const entities::StepToolOutputIntent& output,
                               const std::string& note) override;
  std::vector<std::string> backgroundToolItemIDsSnapshot() const;
  bool hasBackgroundCompletions();
  std::vector<BackgroundCompletion> takeBackgroundCompletions();
  // Adds the waiting completions' block to the prompt's text.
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
  // Remembers the content's images, inlines its text files and describes its videos (each
  // also added as its contact sheet); the content comes back unchanged when it has no video.
  // A video's folder ("zeru-workflow-media-..." in the system's temporary folder) is removed
  // with the session's temporary paths. Errors: those of the text files and videos, "create
  // workflow media directory: %w", "register workflow media directory: %w".
  base::Result<PreparedContent> prepareInputContent(
      const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content);
  // Replaces the latest user images with copies of the content's images, when it has any.
  void rememberUserImages(const entities::MultimodalContent* content);
  // A copy of the images the user sent last, or null.
  entities::Ref<entities::MultimodalContent> LatestUserImages() const;
  // The kinds a model reads: TEXT (and then FILE) and IMAGE from its catalogue entry's input
  // modalities; text alone without a model, an entry or modalities.
  static std::set<entities::ContentKind> modelContentKinds(const entities::LLMModel* model);

  // --- Workflow instructions (virir_instructions.cpp) ---
  base::Result<void> applyWorkflowInstructions(const base::Context& ctx,
                                               const entities::OutputItem* item,
                                               entities::LLMConversation& conversation);
  // The skills section of the running workflow (agents::buildWorkflowSkillsSection), cached
  // under `mu_` by its agents::workflowSkillsKey; empty without a workflow or skills. A failure
  // is not cached.
  base::Result<std::string> workflowSkillsInstruction(const base::Context& ctx);
  // The running workflow's note section (outputs::WorkflowNoteInstruction) when its notes are
  // on, the note read once per workflow ("load workflow note: %w"); empty otherwise.
  base::Result<std::string> workflowNoteInstruction(const base::Context& ctx);
  // Keeps `note` as the current note of the workflow `workflow_id` (after the model saved it),
  // so that the next prompt shows it without asking the server.
  void SetWorkflowNote(const std::string& workflow_id, std::string note);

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

  // --- Workflow instructions (virir_instructions.cpp) ---
  // The instruction of the routine run this session serves; empty until routine runs exist.
  std::string routineInstruction() const;

  base::Result<void> connectWebSocket(const base::Context& ctx, handlers::LineEditor& editor,
                                      std::function<void()> cancel_run);
  base::Result<void> handleChat(const base::Context& ctx, handlers::LineEditor& editor);
  // Adds or replaces a member; `resume` starts a catch-up when it became a full viewer.
  void addChannelUser(bool resume, const entities::WorkflowChannelUser& member);
  void clearChannelUsers();
  pubsub::v1::WorkflowChannelUser Sender() const;
  void Print(std::string_view line) const;
  entities::Time Now() const;

  // --- Queued user messages and tool runs (virir_inbox.cpp) ---
  // Checks, stores and queues a message for the running workflow; the error is the refusal.
  base::Result<void> enqueueUserMessage(entities::WorkflowUserMessageIntent message);
  void sendWorkflowUserMessageResult(const std::string& workflow_id, const std::string& history_id,
                                     const std::string& command_id,
                                     const base::Result<void>& result);
  void sendSessionMessageResult(const std::string& command_id, const base::Result<void>& result);
  base::Result<void> applyToolControl(const entities::ToolControlIntent& control);
  // Changes the tool-call item `item_id` (newest top-level item first, a group's members in
  // order); `change` returns whether it changed the item. Whether it did.
  bool updateToolCallItem(const std::string& item_id,
                          const std::function<bool(entities::SessionHistoryItemToolCall&)>& change);
  // Seams of the routine run: whether it takes a delegated session's report (never yet), and
  // its start message while not handed out (none yet).
  bool routineRunTakeReport(const std::string& origin_history_id, const std::string& text);
  std::optional<std::string> routineRunTakeStartMessage();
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
  // Queued user messages and tool runs (virir_inbox.cpp): leaves, never taken with mu_.
  UserInbox user_inbox_;  // userMessagesMu, the queue, userMessagesClosed
  ToolRuns tool_runs_;    // toolRunMu, the runs, the background completions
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

  // Workflow instructions (virir_instructions.cpp), under `mu_`: the note of the workflow
  // `workflow_note_id_` (empty id: none read yet) and the skills section built for
  // `workflow_skills_key_`.
  std::string workflow_note_id_;
  std::string workflow_note_;
  std::string workflow_skills_key_;
  std::string workflow_skills_;
  // Step runs (the main task only): the leave sequence's result after a handler aborted the
  // session, so the step loop stops when the exit returns (tests).
  std::optional<base::Error> aborted_;

  mutable std::mutex step_messages_mu_;
  std::vector<entities::ChatMessage> step_messages_;

  // Input content (virir_content.cpp), guarded by mu_: deep copies of the images of the latest
  // user content that had any.
  entities::Ref<entities::MultimodalContent> latest_user_images_;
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

// The most counted follow-up turns (corrections) of one output item.
inline constexpr int kMaxOutputItemFollowUps = 20;

// The first prompt of a step with a single expected output: the step's text, a blank line and
// the item's value; either alone when the other is blank. "history prompt and expected output
// value are both empty".
base::Result<std::string> combinedExpectedOutputPrompt(const std::string& history_prompt,
                                                       const std::string& value);

// Appends a prompt section (a workflow's settings or add-ons) after exactly one blank line: the
// prompt's trailing line feeds are cut first. An empty section changes nothing.
void AppendPromptContext(std::string& prompt, const std::string& section);

// Makes the session's agent.
std::unique_ptr<Virir> New(networking::Manager& manager, entities::WorkflowChannelUser channel_user,
                           entities::WorkflowChannelUser workstation_user,
                           std::string workstation_id, repositories::Session repository_session,
                           AgentOptions options = {});

}  // namespace agents
