#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "virir/internal/agents/handlers/channel_publisher.h"
#include "virir/internal/agents/handlers/incoming_queue.h"
#include "virir/internal/agents/handlers/line_editor.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/handlers/session_params.h"
#include "virir/internal/agents/handlers/tools/tool_handler.h"
#include "virir/internal/agents/handlers/tools/workstation.h"
#include "virir/internal/agents/handlers/virir_state.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/voice/inflight.h"

namespace networking {
class WebSocketService;
}  // namespace networking

namespace pubsub::v1 {
class ChannelEvent;
class ChannelMessage;
class StepUserFeedbackIntent;
class TerminateSessionIntent;
class VoiceInputRecordingStartedIntent;
}  // namespace pubsub::v1

namespace zeru {
class DocumentsService;
}  // namespace zeru

namespace handlers {

// Where the handler prints, how it publishes, ends the process and tells the time.
struct HandlerOptions {
  // The background context: its clock times every wait, and the handler's tasks run under it.
  base::Context context;
  // Receives each output line whole, its line feed included; standard output when empty.
  std::function<void(std::string_view)> print;
  // Ends the process; ExitProcess when empty.
  SessionExit::ExitFunction exit;
  // Publishes the handler's own intents; the live-channel service's when empty.
  std::shared_ptr<ChannelPublisher> publisher;
  // Tells a usage snapshot as text; without it the workstation tool reports the usage as
  // unavailable.
  tools::UsageSummary usage_summary;
  // The time and the ids of the history items the step body adds; the system clock and new
  // ULIDs when empty.
  entities::Clock now;
  std::function<std::string()> new_id;
};

// The three texts the step body gives the step loop, each possibly empty.
struct StepSections {
  std::string tools;
  std::string expected_outputs;
  std::string input;
};

// The session's side of the live channel (one per session): it keeps the member list current,
// passes each intent to the session operation that owns it, runs the voice-input services, the
// step body and the terminal input function, and leaves the channel and ends the process.
//
// Dispatch runs on the live connection's task, one event at a time; the step body and the
// input function on the main task. Voice preparations and transforms run as tasks of the
// handler's own group (at most kMaxVoiceTransforms transforms and kMaxVoicePreparations
// preparations at once, never on the connection task); destroying the handler cancels and joins
// them.
class Handler {
 public:
  // Transforms beyond this many running at once are refused with kVoiceTransformsBusy.
  static constexpr std::size_t kMaxVoiceTransforms = 4;
  // Preparations beyond this many running at once are skipped.
  static constexpr std::size_t kMaxVoicePreparations = 2;
  static constexpr char kVoiceTransformsBusy[] =
      "too many voice transforms are running; try again in a moment";
  // The final save of a terminated session.
  static constexpr std::chrono::seconds kTerminateSaveLimit{15};
  // Leaving: the leave event and the close, with a pause between them.
  static constexpr std::chrono::seconds kLeaveLimit{5};
  static constexpr std::chrono::milliseconds kLeavePause{100};

  Handler(networking::WebSocketService* service, std::shared_ptr<IncomingQueue> incoming,
          entities::WorkflowChannelUser channel_user, VirirState& state, HandlerOptions options);
  ~Handler();
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Dispatches one channel event; never fails (problems are printed and the event dropped).
  // `editor` (may be null) is redrawn when user feedback arrives while it reads.
  void HandleWebSocketMessage(const pubsub::v1::ChannelEvent& event, LineEditor* editor);

  // The input function of a step waiting for the user: each call returns a queued user message
  // at once, or the first of: the context's end (its error), a line-editor error, a typed line,
  // a turn from the incoming queue; a user message arriving meanwhile is taken as well. The
  // context and the editor must outlive the function.
  std::function<base::Result<IncomingMessage>()> CreateEnhancedReadline(const base::Context& ctx,
                                                                        LineEditor& editor);

  void PrepareVoiceInput(const pubsub::v1::VoiceInputRecordingStartedIntent& intent);
  // Runs one transform under its registration (25 s) and sends its result unless the requester
  // withdrew it.
  void HandleVoiceInputTransformRequest(const base::Context& ctx,
                                        const VoiceInputTransformRequest& request);

  // Leaves the live channel and ends the process with status 0; entered once, by whichever
  // caller comes first (see SessionExit). Returns only when the exit seam returns.
  base::Error SendLeaveEventAndExit();
  // The same guard for an exit without leaving (a step loop without a step: status 1).
  base::Error ExitWithStatus(int status);

  // The step body: records the step's start, runs its tools, renders the sections, runs the
  // step's set-up and, when the step needs the user's input, asks and waits for the answer.
  StepSections HandleWorkflowWithWebSocketWithMarkdown(const base::Context& ctx,
                                                       const entities::Workflow& workflow,
                                                       LineEditor& editor, SessionParams& params,
                                                       zeru::DocumentsService* documents,
                                                       const std::string& history_id);

  tools::ToolHandlerRegistry& toolHandlerRegistry() { return registry_; }
  // Waits for the voice tasks started so far (tests).
  void WaitForVoiceTasks() { voice_tasks_.Wait(); }

 private:
  void HandleChannelMessage(const pubsub::v1::ChannelMessage& message, LineEditor* editor);
  void HandleStepUserFeedback(const pubsub::v1::StepUserFeedbackIntent& intent, LineEditor* editor);
  void HandleTerminate(const pubsub::v1::TerminateSessionIntent& intent);
  void StartVoiceTransform(VoiceInputTransformRequest request);
  void SendVoiceTransformResult(const VoiceInputTransformRequest& request, const std::string& text,
                                const std::string& error_message);
  base::Result<void> SendClientAction(const base::Context& ctx,
                                      const entities::ClientActionIntent& action);
  void RegisterTools(tools::UsageSummary usage_summary);

  // One output line (its line feed optional), made safe for standard output.
  void Print(std::string_view line) const;
  // The same after a label printed as it is (terminal colouring).
  void PrintLabelled(std::string_view label, std::string_view line) const;
  entities::Time Now() const;
  std::string NewID() const;

  // Parts of the step body (step_body.cpp).
  std::string RunStreamingTool(const base::Context& ctx, tools::ToolHandler& handler,
                               const entities::WorkflowTool& tool,
                               const entities::Workflow& workflow, const std::string& step_id,
                               zeru::DocumentsService* documents, SessionParams& params,
                               const std::string& history_id, std::string& output_type);
  std::string AskForInput(const base::Context& ctx, const entities::Workflow& workflow,
                          const entities::WorkflowStep& step, LineEditor& editor,
                          SessionParams& params, const std::string& history_id,
                          const std::vector<entities::ContentKind>& accepted, bool& stop);

  networking::WebSocketService* service_;
  std::shared_ptr<IncomingQueue> incoming_;
  entities::WorkflowChannelUser channel_user_;
  VirirState& state_;
  HandlerOptions options_;
  std::shared_ptr<ChannelPublisher> publisher_;
  tools::ToolHandlerRegistry registry_;
  SessionExit exit_;
  std::atomic<bool> queue_full_warned_{false};
  std::atomic<std::size_t> running_transforms_{0};
  std::atomic<std::size_t> running_preparations_{0};
  voice::Inflight voice_transforms_;
  // Declared last: destroyed first, so no task outlives what it uses.
  base::TaskGroup readers_;
  base::TaskGroup voice_tasks_;
};

// Builds the session's handler with its step tool registry: "openai", "workstation_virir" (when
// the state reads subscription usage) and "client_action".
std::unique_ptr<Handler> NewHandler(networking::WebSocketService* service,
                                    std::shared_ptr<IncomingQueue> incoming,
                                    entities::WorkflowChannelUser channel_user, VirirState& state,
                                    HandlerOptions options = {});

// What the model sees for a message from another session: the session-message header with the
// hints to read that session's messages and to reply to it, two line feeds and the text.
std::string SessionMessageModelText(const entities::SessionPeer* origin, std::string_view text);

}  // namespace handlers
