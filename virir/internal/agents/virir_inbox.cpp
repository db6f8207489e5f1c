#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

void Virir::DispatchSessionMessage(const pubsub::v1::SessionMessageIntent& intent) {
  if (intent.command_id().empty()) return;
  if (intent.target_history_id() != GetCurrentHistoryId()) return;
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendSessionMessageResultIntent(
          ctx_, *live.connection, live.subject, Sender(), intent.target_history_id(),
          intent.command_id(), false, "This session cannot take messages from other sessions",
          nullptr);
      !sent) {
    Print("Failed to send SessionMessageResultIntent: " + sent.error().message());
  }
}

void Virir::DispatchToolControl(const entities::ToolControlIntent& control) {
  if (control.CommandID.empty() || control.HistoryID != GetCurrentHistoryId()) return;
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendToolControlResultIntent(
          ctx_, *live.connection, live.subject, Sender(), control.WorkflowID, control.HistoryID,
          control.HistoryItemID, control.CommandID, false, "No tool run can be controlled");
      !sent) {
    Print("Failed to send ToolControlResultIntent: " + sent.error().message());
  }
}

void Virir::DispatchWorkflowUserMessage(const entities::WorkflowUserMessageIntent& message) {
  if (message.CommandID.empty() || message.HistoryId != GetCurrentHistoryId()) return;
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendWorkflowUserMessageResultIntent(
          ctx_, *live.connection, live.subject, Sender(), message.WorkflowID, message.HistoryId,
          message.CommandID, false, "This session cannot queue messages; answer its question");
      !sent) {
    Print("Failed to send WorkflowUserMessageResultIntent: " + sent.error().message());
  }
}

void Virir::DispatchWorkflowUserMessageCancel(const entities::WorkflowUserMessageCancelIntent&) {}

std::optional<handlers::IncomingMessage> Virir::TakeQueuedUserMessage() { return std::nullopt; }

void Virir::RejectQueuedUserMessages() {}

std::vector<entities::WorkflowUserMessageIntent> Virir::takeQueuedUserMessages(bool) { return {}; }

bool Virir::hasQueuedUserMessages() { return false; }

base::Result<void> Virir::deliverSteerMessages(const base::Context&, const entities::Workflow&,
                                               const std::string&, entities::LLMPrompt&) {
  return {};
}

std::vector<entities::WorkflowQueuedUserMessage> Virir::queuedUserMessagesSnapshot() const {
  return {};
}

std::vector<std::string> Virir::backgroundToolItemIDsSnapshot() const { return {}; }

bool Virir::hasBackgroundCompletions() { return false; }

std::vector<BackgroundCompletion> Virir::takeBackgroundCompletions() { return {}; }

void Virir::deliverBackgroundCompletions(entities::LLMPrompt&) {}

}  // namespace agents
