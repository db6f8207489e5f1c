#include "virir/internal/agents/virir.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "pubsub/v1/session_message_types.pb.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/entities/serializers/content.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {
namespace {

constexpr char kSessionNotRunning[] = "the workflow session is not running";
constexpr char kMessageDoesNotMatch[] = "the message does not match the running workflow";
constexpr char kMessageEmpty[] = "the message is empty";
constexpr char kCannotMessageItself[] = "a session can't message itself";
constexpr char kAlreadyDelivered[] = "the message was already delivered";

// How long storing a message's attachments as session media may take before the message is
// queued with what could not be stored left inline.
constexpr std::chrono::seconds kMessageMediaStoreLimit{30};

std::string ResultError(const base::Result<void>& result) {
  return result ? std::string() : result.error().message();
}

}  // namespace

// --- Queueing ---

base::Result<void> Virir::enqueueUserMessage(entities::WorkflowUserMessageIntent message) {
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  const std::string history_id = GetCurrentHistoryId();
  if (!workflow || history_id.empty() ||
      GetStatus() == handlers::VirirWorkflowStatus::PendingStartWorkflow) {
    return base::Fail(kSessionNotRunning);
  }
  if (message.WorkflowID != workflow->ID) return base::Fail(kMessageDoesNotMatch);
  if (base::TrimSpace(message.Text).empty() &&
      entities::MultimodalContent::Attachments(message.MultimodalContent.get()).empty()) {
    return base::Fail(kMessageEmpty);
  }
  const std::string step_id = GetCurrentStepID();
  std::vector<entities::ContentKind> accepted;
  auto step = std::find_if(workflow->Steps.begin(), workflow->Steps.end(),
                           [&](const entities::WorkflowStep& s) { return s.ID == step_id; });
  if (step != workflow->Steps.end()) accepted = AcceptedContentKindsForStep(*step, *workflow);
  if (auto valid =
          entities::ValidateUserInput(message.Text, message.MultimodalContent.get(), accepted);
      !valid) {
    return valid;
  }
  // Stored before the history update lock is taken: an upload never holds up history updates,
  // and a stalled server never holds up the live connection for long.
  if (message.MultimodalContent) {
    message.MultimodalContent =
        StoreSessionMedia(base::Context(ctx_.shared_clock()).WithTimeout(kMessageMediaStoreLimit),
                          message.MultimodalContent);
  }
  if (message.Delivery == entities::WorkflowUserMessageDelivery::kUnspecified) {
    message.Delivery = entities::WorkflowUserMessageDelivery::kSteer;
  }
  {
    auto hold = transcript_->HoldUpdates();
    if (auto queued = user_inbox_.Enqueue(std::move(message), Now()); !queued) return queued;
  }
  user_message_arrived_->Offer();
  return {};
}

void Virir::sendWorkflowUserMessageResult(const std::string& workflow_id,
                                          const std::string& history_id,
                                          const std::string& command_id,
                                          const base::Result<void>& result) {
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendWorkflowUserMessageResultIntent(
          ctx_, *live.connection, live.subject, Sender(), workflow_id, history_id, command_id,
          result.has_value(), ResultError(result));
      !sent) {
    Print("Failed to send WorkflowUserMessageResultIntent: " + sent.error().message());
  }
}

void Virir::sendSessionMessageResult(const std::string& command_id,
                                     const base::Result<void>& result) {
  auto live = GetWSConnection();
  if (!live) return;
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  common::v1::SessionPeer target;
  target.set_history_id(GetCurrentHistoryId());
  target.set_kind(common::v1::SESSION_PEER_KIND_WORKFLOW);
  if (workflow) {
    target.set_name(workflow->Title);
    target.set_workflow_id(workflow->ID);
  }
  if (auto sent = manager_.GetWebSocketService().SendSessionMessageResultIntent(
          ctx_, *live.connection, live.subject, Sender(), target.history_id(), command_id,
          result.has_value(), ResultError(result), &target);
      !sent) {
    Print("Failed to send SessionMessageResultIntent: " + sent.error().message());
  }
}

void Virir::DispatchWorkflowUserMessage(const entities::WorkflowUserMessageIntent& message) {
  if (message.CommandID.empty() || message.HistoryId != GetCurrentHistoryId()) return;
  base::Result<void> queued = enqueueUserMessage(message);
  sendWorkflowUserMessageResult(message.WorkflowID, message.HistoryId, message.CommandID, queued);
  if (queued) SendHistoryUpdate(message.WorkflowID, message.HistoryId);
}

void Virir::DispatchSessionMessage(const pubsub::v1::SessionMessageIntent& intent) {
  const std::string history_id = GetCurrentHistoryId();
  if (intent.command_id().empty() || history_id.empty() ||
      intent.target_history_id() != history_id) {
    return;
  }
  entities::WorkflowUserMessageIntent message;
  message.HistoryId = history_id;
  message.CommandID = intent.command_id();
  message.Text = intent.text();
  message.Source = entities::UserInputSource::kKeyboard;
  message.Delivery = intent.delivery() == pubsub::v1::SESSION_MESSAGE_DELIVERY_STEER
                         ? entities::WorkflowUserMessageDelivery::kSteer
                         : entities::WorkflowUserMessageDelivery::kFollowUp;
  if (intent.has_origin()) message.Origin = serializers::SessionPeerFromProto(&intent.origin());
  // A message from another session is never shown as the user's own: one that names no sender
  // is read as coming from an unnamed session.
  if (!message.Origin) message.Origin = std::make_shared<entities::SessionPeer>();
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  std::string workflow_id = workflow ? workflow->ID : std::string();
  message.WorkflowID = workflow_id;

  const std::string& origin_history = message.Origin->HistoryID;
  if (origin_history == history_id) {
    sendSessionMessageResult(message.CommandID, base::Fail(kCannotMessageItself));
    return;
  }
  if (!origin_history.empty() && routineRunTakeReport(origin_history, message.Text)) {
    sendSessionMessageResult(message.CommandID, {});
    return;
  }
  const std::string command_id = message.CommandID;
  base::Result<void> queued = enqueueUserMessage(std::move(message));
  sendSessionMessageResult(command_id, queued);
  if (queued) SendHistoryUpdate(workflow_id, history_id);
}

void Virir::DispatchWorkflowUserMessageCancel(
    const entities::WorkflowUserMessageCancelIntent& cancel) {
  if (cancel.CommandID.empty() || cancel.HistoryId != GetCurrentHistoryId()) return;
  bool removed;
  {
    auto hold = transcript_->HoldUpdates();
    removed = user_inbox_.Cancel(cancel.MessageCommandID);
  }
  if (!removed) {
    sendWorkflowUserMessageResult(cancel.WorkflowID, cancel.HistoryId, cancel.CommandID,
                                  base::Fail(kAlreadyDelivered));
    return;
  }
  sendWorkflowUserMessageResult(cancel.WorkflowID, cancel.HistoryId, cancel.CommandID, {});
  if (std::optional<entities::Workflow> workflow = GetCurrentWorkflow()) {
    SendHistoryUpdate(workflow->ID, GetCurrentHistoryId());
  }
}

// --- Taking and steering ---

std::vector<entities::WorkflowUserMessageIntent> Virir::takeQueuedUserMessages(bool steer_only) {
  return user_inbox_.Take(steer_only);
}

bool Virir::hasQueuedUserMessages() { return !user_inbox_.Empty(); }

std::vector<entities::WorkflowQueuedUserMessage> Virir::queuedUserMessagesSnapshot() const {
  return user_inbox_.Snapshot();
}

std::optional<handlers::IncomingMessage> Virir::TakeQueuedUserMessage() {
  if (std::optional<std::string> start = routineRunTakeStartMessage()) {
    handlers::IncomingMessage message;
    message.Text = std::move(*start);
    message.UserFeedbackType = entities::UserFeedbackType::kUserInput;
    message.UserInputSource = entities::UserInputSource::kKeyboard;
    return message;
  }
  std::vector<entities::WorkflowUserMessageIntent> taken = takeQueuedUserMessages(false);
  if (taken.empty()) return std::nullopt;
  return combinedUserMessage(taken);
}

void Virir::RejectQueuedUserMessages() {
  std::vector<QueuedUserMessage> removed = user_inbox_.Close();
  for (const auto& entry : removed) {
    sendWorkflowUserMessageResult(entry.intent.WorkflowID, entry.intent.HistoryId,
                                  entry.intent.CommandID, base::Fail(kSessionEndedBeforeDelivery));
  }
}

base::Result<void> Virir::deliverSteerMessages(const base::Context& ctx,
                                               const entities::Workflow& workflow,
                                               const std::string& history_id,
                                               entities::LLMPrompt& prompt) {
  std::vector<entities::WorkflowUserMessageIntent> taken = takeQueuedUserMessages(true);
  if (taken.empty()) return {};
  for (const auto& message : taken) {
    entities::SessionHistoryItem item;
    item.ID = core::ulid::Generate();
    item.EventTime = Now();
    item.Type = std::string(entities::kItemUserMessage);
    item.Details = entities::SessionHistoryItemUserMessage{
        .MessageIntent = std::make_shared<entities::WorkflowUserMessageIntent>(message),
        .HistoryId = history_id};
    AddToHistories(std::move(item));
  }
  SendHistoryUpdate(workflow.ID, history_id);

  handlers::IncomingMessage combined = combinedUserMessage(taken);
  base::Result<PreparedContent> prepared = prepareInputContent(ctx, combined.MultimodalContent);
  if (!prepared) return std::unexpected(prepared.error());

  std::string text = prompt.Prompt + "\n\n" + steerPromptText(taken) + prepared->text;
  prompt.Prompt = std::string(base::TrimSpace(text));
  if (prepared->content) {
    auto content = prompt.MultimodalContent
                       ? std::make_shared<entities::MultimodalContent>(*prompt.MultimodalContent)
                       : std::make_shared<entities::MultimodalContent>();
    for (const auto& part : prepared->content->Parts) content->Parts.push_back(part);
    prompt.MultimodalContent = std::move(content);
  }
  return {};
}

// --- Routine-run seams ---

bool Virir::routineRunTakeReport(const std::string&, const std::string&) { return false; }

std::optional<std::string> Virir::routineRunTakeStartMessage() { return std::nullopt; }

// --- Tool runs ---

std::shared_ptr<entities::ToolRun> Virir::BeginToolRun(const std::string& workflow_id,
                                                       const std::string& step_id,
                                                       const std::string& history_id,
                                                       const std::string& item_id,
                                                       const std::string& tool_name) {
  auto stream = [this, workflow_id, step_id, history_id, item_id,
                 tool_name](std::string_view chunk) {
    SendToolStreamingUpdate(workflow_id, step_id, tool_name, "terminal_output", history_id, item_id,
                            std::string(chunk));
  };
  auto run = std::make_shared<entities::ToolRun>(item_id, workflow_id, step_id, history_id,
                                                 tool_name, false, std::move(stream),
                                                 entities::Signal(), entities::Signal());
  tool_runs_.Add(run);
  return run;
}

void Virir::EndToolRun(entities::ToolRun& run) { tool_runs_.Remove(run); }

bool Virir::updateToolCallItem(
    const std::string& item_id,
    const std::function<bool(entities::SessionHistoryItemToolCall&)>& change) {
  bool changed = false;
  transcript_->UpdateHistories([&](std::vector<entities::SessionHistoryItem>& items) {
    if (auto* tool = transcript::FindToolCallItem(items, item_id)) changed = change(*tool);
  });
  return changed;
}

void Virir::MarkToolRunBackground(entities::ToolRun& run) {
  tool_runs_.MarkBackground(run);
  updateToolCallItem(run.ItemID, [](entities::SessionHistoryItemToolCall& tool) {
    if (!tool.StartIntent) return false;
    // The start intent is shared with copies of the item: replace it.
    auto start = std::make_shared<entities::StepToolStartIntent>(*tool.StartIntent);
    start->Background = true;
    tool.StartIntent = std::move(start);
    return true;
  });
  SendHistoryUpdate(run.WorkflowID, run.HistoryID);
}

void Virir::FinishBackgroundToolRun(entities::ToolRun& run,
                                    const entities::StepToolOutputIntent& output,
                                    const std::string& note) {
  EndToolRun(run);
  transcript_->SetToolHistoryOutputIntentForItem(
      run.ItemID, std::make_shared<entities::StepToolOutputIntent>(output));
  SendHistoryUpdate(run.WorkflowID, run.HistoryID);
  tool_runs_.AddCompletion({run.ItemID, note});
  background_completion_arrived_->Offer();
}

std::vector<std::string> Virir::backgroundToolItemIDsSnapshot() const {
  return tool_runs_.BackgroundItemIDs();
}

bool Virir::hasBackgroundCompletions() { return tool_runs_.HasCompletions(); }

std::vector<BackgroundCompletion> Virir::takeBackgroundCompletions() {
  return tool_runs_.TakeCompletions();
}

void Virir::deliverBackgroundCompletions(entities::LLMPrompt& prompt) {
  std::vector<BackgroundCompletion> completions = takeBackgroundCompletions();
  if (completions.empty()) return;
  std::string text = prompt.Prompt + "\n\n" + backgroundCompletionText(completions);
  prompt.Prompt = std::string(base::TrimSpace(text));
}

// --- Tool control ---

base::Result<void> Virir::applyToolControl(const entities::ToolControlIntent& control) {
  std::shared_ptr<entities::ToolRun> run = tool_runs_.Find(control.HistoryItemID);
  if (!run) return base::Fail(kToolAlreadyFinished);
  switch (control.Action) {
    case entities::ToolControlAction::kCancel:
      run->Interrupt();
      break;
    case entities::ToolControlAction::kForceStop:
      run->Kill();
      break;
    default:
      return base::Fail("unsupported tool control action: " +
                        std::to_string(static_cast<std::int32_t>(control.Action)));
  }
  bool flagged = updateToolCallItem(run->ItemID, [](entities::SessionHistoryItemToolCall& tool) {
    if (tool.CancelRequested) return false;
    tool.CancelRequested = true;
    return true;
  });
  if (flagged) SendHistoryUpdate(run->WorkflowID, run->HistoryID);
  return {};
}

void Virir::DispatchToolControl(const entities::ToolControlIntent& control) {
  if (control.CommandID.empty() || control.HistoryID != GetCurrentHistoryId()) return;
  base::Result<void> applied = applyToolControl(control);
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendToolControlResultIntent(
          ctx_, *live.connection, live.subject, Sender(), control.WorkflowID, control.HistoryID,
          control.HistoryItemID, control.CommandID, applied.has_value(), ResultError(applied));
      !sent) {
    Print("Failed to send ToolControlResultIntent: " + sent.error().message());
  }
}

}  // namespace agents
