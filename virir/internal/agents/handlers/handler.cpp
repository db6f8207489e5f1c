#include "virir/internal/agents/handlers/handler.h"

#include <iostream>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/handlers/outputs/computer_use.h"
#include "virir/internal/agents/handlers/tools/client_action.h"
#include "virir/internal/agents/handlers/tools/openai.h"
#include "virir/internal/entities/serializers/content.h"
#include "virir/internal/entities/serializers/pubsub.h"
#include "virir/internal/networking/websocket_connection.h"

namespace handlers {
namespace {

constexpr char kVoiceTransformMismatch[] =
    "voice transform request does not match the running workflow session";

// Cleans up the repository session of a terminated session: kills its tracked process groups
// and deletes its temporary paths.
base::Result<void> CleanRepositorySession(repositories::Session& session) {
  session.KillTrackedProcessGroups();
  return session.CleanupTemporaryPaths();
}

}  // namespace

std::string_view String(VirirWorkflowStatus status) {
  switch (status) {
    case VirirWorkflowStatus::PendingStartWorkflow:
      return "PendingStartWorkflow";
    case VirirWorkflowStatus::InProgress:
      return "InProgress";
    case VirirWorkflowStatus::PendingUserInput:
      return "PendingUserInput";
    case VirirWorkflowStatus::Completed:
      return "Completed";
  }
  return "Unknown";
}

std::string SessionMessageModelText(const entities::SessionPeer* origin, std::string_view text) {
  std::string history_id = origin != nullptr ? origin->HistoryID : "";
  std::string header = entities::SessionMessageHeader(
      origin,
      "read that session's messages with a `session_messages` task with `history_id: " +
          history_id + "`",
      "To reply, send it a `session_message` task with `to: " + history_id + "`.");
  return header + "\n\n" + std::string(text);
}

Handler::Handler(networking::WebSocketService* service, std::shared_ptr<IncomingQueue> incoming,
                 entities::WorkflowChannelUser channel_user, VirirState& state,
                 HandlerOptions options)
    : service_(service),
      incoming_(std::move(incoming)),
      channel_user_(std::move(channel_user)),
      state_(state),
      options_(std::move(options)),
      publisher_(options_.publisher),
      exit_(options_.exit),
      readers_(options_.context),
      voice_tasks_(options_.context) {
  if (!publisher_ && service_ != nullptr)
    publisher_ = std::make_shared<WebSocketPublisher>(*service_);
  if (!incoming_) incoming_ = std::make_shared<IncomingQueue>();
  RegisterTools(options_.usage_summary);
}

Handler::~Handler() {
  voice_tasks_.Cancel();
  readers_.Cancel();
}

std::unique_ptr<Handler> NewHandler(networking::WebSocketService* service,
                                    std::shared_ptr<IncomingQueue> incoming,
                                    entities::WorkflowChannelUser channel_user, VirirState& state,
                                    HandlerOptions options) {
  return std::make_unique<Handler>(service, std::move(incoming), std::move(channel_user), state,
                                   std::move(options));
}

void Handler::RegisterTools(tools::UsageSummary usage_summary) {
  registry_.RegisterHandler("openai", std::make_shared<tools::OpenAIToolHandler>("openai"));
  if (auto* reader = dynamic_cast<tools::SubscriptionUsageReader*>(&state_)) {
    // The state outlives the handler: a non-owning handle.
    std::shared_ptr<tools::SubscriptionUsageReader> shared(reader,
                                                           [](tools::SubscriptionUsageReader*) {});
    registry_.RegisterHandler("workstation_virir",
                              std::make_shared<tools::WorkstationToolHandler>(
                                  std::move(shared), std::move(usage_summary)));
  }
  registry_.RegisterHandler(
      "client_action",
      std::make_shared<tools::ClientActionToolHandler>(
          "client_action",
          [this](const base::Context& ctx, const entities::ClientActionIntent& action) {
            return SendClientAction(ctx, action);
          },
          [this] { return state_.GetChannelUsers(); }));
}

base::Result<void> Handler::SendClientAction(const base::Context& ctx,
                                             const entities::ClientActionIntent& action) {
  LiveConnection live = state_.GetWSConnection();
  if (!live || !publisher_) return base::Fail("not connected to the live channel");
  return publisher_->SendClientAction(ctx, *live.connection, live.subject, channel_user_, action);
}

void Handler::Print(std::string_view line) const { PrintLabelled("", line); }

void Handler::PrintLabelled(std::string_view label, std::string_view line) const {
  std::string out = std::string(label) + base::PrintableOutputLine(line);
  if (options_.print) {
    options_.print(out);
  } else {
    std::cout << out << std::flush;
  }
}

entities::Time Handler::Now() const {
  return options_.now ? options_.now() : entities::Time::Now();
}

std::string Handler::NewID() const {
  return options_.new_id ? options_.new_id() : core::ulid::Generate();
}

// --- Dispatch ---

void Handler::HandleWebSocketMessage(const pubsub::v1::ChannelEvent& event, LineEditor* editor) {
  switch (event.details_case()) {
    case pubsub::v1::ChannelEvent::kJoinChannelEvent: {
      const auto& join = event.join_channel_event();
      if (!join.has_user()) return;
      if (join.user().id() == channel_user_.ID) return;
      state_.AddChannelUser(serializers::ChannelUserFromProto(&join.user()));
      return;
    }
    case pubsub::v1::ChannelEvent::kLeaveChannelEvent: {
      const auto& leave = event.leave_channel_event();
      if (!leave.has_user()) return;
      state_.RemoveChannelUser(leave.user().id());
      state_.SessionLeft(serializers::ChannelUserFromProto(&leave.user()));
      return;
    }
    case pubsub::v1::ChannelEvent::kMessage:
      HandleChannelMessage(event.message(), editor);
      return;
    default:
      return;
  }
}

void Handler::HandleChannelMessage(const pubsub::v1::ChannelMessage& message, LineEditor* editor) {
  using M = pubsub::v1::ChannelMessage;
  if (!message.has_from() || message.from().id() == channel_user_.ID) return;
  const auto& from = message.from();
  const std::string& sender_id = from.id();
  if (!sender_id.empty() && message.intent_case() != M::kAttendanceRequestIntent) {
    state_.AddChannelUser(serializers::ChannelUserFromProto(&from));
  }
  state_.FollowSessions(message);

  const std::string& own_id = channel_user_.ID;
  auto for_this_agent = [&](const std::string& target) {
    return target.empty() || target == own_id;
  };
  serializers::PubSubSerializer serializer;
  switch (message.intent_case()) {
    case M::kWorkflowUserMessageIntent: {
      auto intent =
          serializer.WorkflowUserMessageIntentFromProto(&message.workflow_user_message_intent());
      if (intent) state_.DispatchWorkflowUserMessage(*intent);
      return;
    }
    case M::kWorkflowUserMessageCancelIntent: {
      const auto& in = message.workflow_user_message_cancel_intent();
      state_.DispatchWorkflowUserMessageCancel(entities::WorkflowUserMessageCancelIntent{
          in.workflow_id(), in.history_id(), in.command_id(), in.message_command_id()});
      return;
    }
    case M::kSessionMessageIntent:
      state_.DispatchSessionMessage(message.session_message_intent());
      return;
    case M::kSessionModelOverrideIntent: {
      auto intent =
          serializer.SessionModelOverrideIntentFromProto(&message.session_model_override_intent());
      if (!intent) {
        Print("  Ignoring invalid SessionModelOverrideIntent: " + intent.error().message());
        return;
      }
      if (*intent) state_.DispatchSessionModelOverride(**intent);
      return;
    }
    case M::kToolControlIntent: {
      const auto& in = message.tool_control_intent();
      state_.DispatchToolControl(entities::ToolControlIntent{
          in.workflow_id(), in.step_id(), in.history_id(), in.history_item_id(), in.command_id(),
          static_cast<entities::ToolControlAction>(in.action())});
      return;
    }
    case M::kLlmConversationControlIntent: {
      const auto& in = message.llm_conversation_control_intent();
      if (in.ByteSizeLong() == 0) {
        Print("  Ignoring empty LLMConversationControlIntent");
        return;
      }
      auto dispatched =
          state_.DispatchLLMConversationControl(entities::LLMConversationControlIntent{
              in.workflow_id(), in.step_id(), in.history_id(), in.conversation_id(),
              in.command_id(), static_cast<entities::LLMConversationControlAction>(in.action())});
      if (!dispatched) {
        Print("  Failed to dispatch LLMConversationControlIntent: " + dispatched.error().message());
      }
      return;
    }
    case M::kCompactionRequestIntent: {
      const auto& in = message.compaction_request_intent();
      if (in.ByteSizeLong() == 0) {
        Print("  Ignoring empty CompactionRequestIntent");
        return;
      }
      auto dispatched = state_.DispatchCompactionRequest(
          entities::CompactionRequestIntent{in.workflow_id(), in.step_id(), in.history_id(),
                                            in.request_id(), in.custom_instructions()});
      if (!dispatched) {
        Print("  Failed to dispatch CompactionRequestIntent: " + dispatched.error().message());
      }
      return;
    }
    case M::kSessionWatchIntent:
      state_.TakeSessionWatch(message.session_watch_intent());
      return;
    case M::kSessionPinIntent:
      state_.DispatchSessionPin(message.session_pin_intent());
      return;
    case M::kSessionVoiceStreamingIntent:
      state_.DispatchSessionVoiceStreaming(message.session_voice_streaming_intent());
      return;
    case M::kLiveSceneCloseIntent:
      state_.CloseLiveScene(message.live_scene_close_intent());
      return;
    case M::kWorkflowSessionDetailRequestIntent: {
      const auto& in = message.workflow_session_detail_request_intent();
      std::string current = state_.GetCurrentHistoryId();
      if (!current.empty() && current == in.history_id()) {
        state_.HandleSessionDetailRequest(sender_id, in);
      }
      return;
    }
    case M::kWorkflowSessionSearchRequestIntent: {
      const auto& in = message.workflow_session_search_request_intent();
      for (const auto& target : in.target_channel_user_ids()) {
        if (target == own_id) {
          state_.HandleSessionSearchRequest(sender_id, in);
          return;
        }
      }
      return;
    }
    case M::kAttendanceRequestIntent:
      state_.AnswerRollCall(from);
      return;
    case M::kAttendanceResponseIntent: {
      const auto& in = message.attendance_response_intent();
      if (in.has_user()) state_.AddChannelUser(serializers::ChannelUserFromProto(&in.user()));
      return;
    }
    case M::kClientActionResultIntent: {
      const auto& in = message.client_action_result_intent();
      if (in.target_channel_user_id() == own_id && publisher_) {
        publisher_->DeliverClientActionResult(in);
      }
      return;
    }
    case M::kVoiceResponseGenerationResultIntent: {
      const auto& in = message.voice_response_generation_result_intent();
      if (for_this_agent(in.target_virir_channel_user_id())) {
        state_.ApplyVoiceResponseGenerationResult(in);
      }
      return;
    }
    case M::kVoiceInputRecordingStartedIntent: {
      const auto& in = message.voice_input_recording_started_intent();
      if (!in.thread_id().empty() || !for_this_agent(in.target_virir_channel_user_id())) return;
      if (running_preparations_.fetch_add(1) >= kMaxVoicePreparations) {
        running_preparations_.fetch_sub(1);
        return;
      }
      // Never on the connection task: without a thread of its own the preparation is skipped.
      if (!voice_tasks_.TryStart([this, in](const base::Context&) {
            PrepareVoiceInput(in);
            running_preparations_.fetch_sub(1);
          })) {
        running_preparations_.fetch_sub(1);
      }
      return;
    }
    case M::kVoiceInputTransformRequestIntent: {
      const auto& in = message.voice_input_transform_request_intent();
      if (!in.thread_id().empty() || !for_this_agent(in.target_virir_channel_user_id())) return;
      StartVoiceTransform(VoiceInputTransformRequest{
          in.request_id(), in.workflow_id(), in.step_id(), in.history_id(), in.thread_id(),
          in.workstation_id(), in.repo_key(), in.transcript(), sender_id});
      return;
    }
    case M::kVoiceInputTransformCancelIntent: {
      const auto& in = message.voice_input_transform_cancel_intent();
      if (in.target_virir_channel_user_id() == own_id) {
        voice_transforms_.Cancel(in.request_id(), sender_id);
      }
      return;
    }
    case M::kStepUserFeedbackIntent:
      HandleStepUserFeedback(message.step_user_feedback_intent(), editor);
      return;
    case M::kTerminateSessionIntent:
      HandleTerminate(message.terminate_session_intent());
      return;
    default:
      return;
  }
}

void Handler::HandleStepUserFeedback(const pubsub::v1::StepUserFeedbackIntent& intent,
                                     LineEditor* editor) {
  std::string current = state_.GetCurrentHistoryId();
  const std::string& history_id = intent.history_id();
  if (!current.empty() && !history_id.empty() && current != history_id) {
    Print("    Ignoring feedback for session " + history_id + " (current session " + current + ")");
    return;
  }
  auto item = state_.FindHistoryByTypeAndStep(entities::kItemUserInput, intent.workflow_id(),
                                              intent.step_id());
  if (item) {
    const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&item->Details);
    if (input != nullptr && !input->HistoryId.empty() && !history_id.empty() &&
        history_id != input->HistoryId) {
      Print("    Ignoring feedback for session " + history_id + " (waiting for session " +
            input->HistoryId + ")");
      return;
    }
  }
  IncomingMessage turn;
  turn.UserFeedbackType = static_cast<entities::UserFeedbackType>(intent.type());
  if (turn.UserFeedbackType == entities::UserFeedbackType::kUnspecified) {
    turn.UserFeedbackType = entities::UserFeedbackType::kUserInput;
  }
  turn.UserInputSource = static_cast<entities::UserInputSource>(intent.source());
  turn.Text = intent.feedback();
  if (intent.has_multimodal_content()) {
    turn.MultimodalContent = serializers::MultimodalContentFromProto(&intent.multimodal_content());
  }
  if (turn.Text.empty() && turn.MultimodalContent) {
    turn.Text = turn.MultimodalContent->TextContent();
  }
  if (turn.Text.empty() && !turn.MultimodalContent) return;
  if (!incoming_->TryPush(std::move(turn))) {
    if (!queue_full_warned_.exchange(true)) {
      Print(
          "Warning: the incoming message queue is full; dropping user feedback until a step "
          "takes what is waiting");
    }
    return;
  }
  queue_full_warned_.store(false);
  if (editor != nullptr) editor->RedrawIfReading();
}

void Handler::HandleTerminate(const pubsub::v1::TerminateSessionIntent& intent) {
  std::string current = state_.GetCurrentHistoryId();
  if (current.empty() || intent.history_id().empty() || intent.history_id() != current) {
    Print("    Ignoring terminate (session mismatch): intent=" +
          base::QuoteForError(intent.history_id()) + " current=" + base::Quote(current));
    return;
  }
  if (!intent.channel_user_id().empty() && intent.channel_user_id() != channel_user_.ID) {
    Print("    Ignoring terminate (channel user mismatch): intent=" +
          base::QuoteForError(intent.channel_user_id()) +
          " current=" + base::Quote(channel_user_.ID));
    return;
  }
  if (!exit_.Started()) {
    state_.StopRoutineRun();
    repositories::Session repository = state_.GetRepositorySession();
    if (repository) {
      if (auto cleaned = CleanRepositorySession(repository); !cleaned) {
        Print("Failed to clean temporary output files: " + cleaned.error().message());
      }
    }
    outputs::EndComputerUse();
    base::Context save_ctx = options_.context.WithTimeout(kTerminateSaveLimit);
    if (auto saved = state_.PersistHistory(save_ctx, true); !saved) {
      Print("Failed to persist terminated history: " + saved.error().message());
    }
  }
  (void)SendLeaveEventAndExit();
}

// --- Voice input ---

void Handler::PrepareVoiceInput(const pubsub::v1::VoiceInputRecordingStartedIntent& intent) {
  auto workflow = state_.GetCurrentWorkflow();
  if (!workflow || workflow->ID != intent.workflow_id()) return;
  if (intent.history_id() != state_.GetCurrentHistoryId()) return;
  auto step = workflow->GetCurrentStep(state_.GetCurrentStepID());
  if (!step) return;
  if (!intent.step_id().empty() && intent.step_id() != step->ID) return;
  state_.PrepareVoiceInput(*workflow, *step);
}

void Handler::StartVoiceTransform(VoiceInputTransformRequest request) {
  if (running_transforms_.fetch_add(1) >= kMaxVoiceTransforms) {
    running_transforms_.fetch_sub(1);
    SendVoiceTransformResult(request, "", kVoiceTransformsBusy);
    return;
  }
  // Never on the connection task: without a thread of its own the request is refused.
  bool started = voice_tasks_.TryStart([this, request](const base::Context& ctx) {
    HandleVoiceInputTransformRequest(ctx, request);
    running_transforms_.fetch_sub(1);
  });
  if (!started) {
    running_transforms_.fetch_sub(1);
    SendVoiceTransformResult(request, "", kVoiceTransformsBusy);
  }
}

void Handler::HandleVoiceInputTransformRequest(const base::Context& ctx,
                                               const VoiceInputTransformRequest& request) {
  auto started = voice_transforms_.Start(ctx, request.RequestID, request.TargetChannelUserID);
  std::string text;
  std::string error_message;
  auto workflow = state_.GetCurrentWorkflow();
  std::optional<entities::WorkflowStep> step;
  if (workflow) step = workflow->GetCurrentStep(state_.GetCurrentStepID());
  if (workflow && step && request.WorkflowID == workflow->ID &&
      (request.StepID.empty() || request.StepID == step->ID) &&
      request.HistoryID == state_.GetCurrentHistoryId()) {
    auto transformed =
        state_.TransformVoiceInputDraft(started.context, *workflow, *step, request.Transcript);
    if (transformed) {
      text = std::move(*transformed);
    } else {
      error_message = transformed.error().message();
    }
  } else {
    error_message = kVoiceTransformMismatch;
  }
  auto ended = started.context.Err();
  bool withdrawn = ended && ended->Is(base::kCanceled);
  if (!withdrawn) SendVoiceTransformResult(request, text, error_message);
  started.done();
}

void Handler::SendVoiceTransformResult(const VoiceInputTransformRequest& request,
                                       const std::string& text, const std::string& error_message) {
  LiveConnection live = state_.GetWSConnection();
  if (!live || !publisher_ || channel_user_.ID.empty()) return;
  auto sent =
      publisher_->SendVoiceInputTransformResult(options_.context, *live.connection, live.subject,
                                                channel_user_, request, text, error_message);
  if (!sent) Print("Failed to send voice transform result: " + sent.error().message());
}

// --- Leaving ---

base::Error Handler::SendLeaveEventAndExit() {
  return exit_.Run(
      [this] {
        state_.EndRoutineRun();
        state_.EndSessionWatches();
        state_.RejectQueuedUserMessages();
        state_.CloseLLMSessions();
        base::Context ctx = options_.context.WithTimeout(kLeaveLimit);
        LiveConnection live = state_.GetWSConnection();
        if (live && publisher_) {
          if (auto sent =
                  publisher_->SendLeaveEvent(ctx, *live.connection, live.subject, channel_user_);
              !sent) {
            Print("Failed to send leave event: " + sent.error().message());
          }
          ctx.SleepFor(kLeavePause);
          if (auto closed = publisher_->Close(*live.connection); !closed) {
            Print("Error closing WebSocket connection: " + closed.error().message());
          }
        }
        state_.WaitForNotifications();
      },
      0);
}

base::Error Handler::ExitWithStatus(int status) { return exit_.Run({}, status); }

// --- Terminal input ---

std::function<base::Result<IncomingMessage>()> Handler::CreateEnhancedReadline(
    const base::Context& ctx, LineEditor& editor) {
  return [this, ctx, &editor]() -> base::Result<IncomingMessage> {
    auto waker = std::make_shared<Waker>();
    // What the line reader hands over: a line or an error, once.
    struct Typed {
      std::mutex mutex;
      std::optional<base::Result<std::string>> value;
    };
    auto typed = std::make_shared<Typed>();
    auto [read_ctx, stop_reading] = ctx.WithCancel();
    // Without a thread for the reader, this call waits for the other sources only.
    if (editor.Reads()) {
      (void)readers_.TryStart(read_ctx, [&editor, typed, waker](const base::Context& task_ctx) {
        auto line = editor.ReadLine(task_ctx);
        {
          std::lock_guard lock(typed->mutex);
          typed->value = std::move(line);
        }
        waker->Notify();
      });
    }
    std::shared_ptr<WakeSignal> arrived = state_.UserMessageArrived();
    incoming_->watchers().Add(waker);
    if (arrived) arrived->watchers().Add(waker);

    base::Result<IncomingMessage> result = base::Fail("no input");
    while (true) {
      std::uint64_t seen = waker->Seq();
      if (auto queued = state_.TakeQueuedUserMessage()) {
        result = std::move(*queued);
        break;
      }
      if (auto err = ctx.Err()) {
        result = std::unexpected(*err);
        break;
      }
      std::optional<base::Result<std::string>> line;
      {
        std::lock_guard lock(typed->mutex);
        line = std::exchange(typed->value, std::nullopt);
      }
      if (line) {
        if (!*line) {
          result = std::unexpected(line->error());
        } else {
          IncomingMessage message;
          message.Text = std::move(**line);
          result = std::move(message);
        }
        break;
      }
      if (arrived && arrived->Take()) continue;
      if (auto turn = incoming_->TryPop()) {
        result = std::move(*turn);
        break;
      }
      waker->WaitPast(ctx, seen);
    }
    incoming_->watchers().Remove(waker);
    if (arrived) arrived->watchers().Remove(waker);
    stop_reading();
    return result;
  };
}

}  // namespace handlers
