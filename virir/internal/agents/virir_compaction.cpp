#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

base::Result<void> Virir::DispatchCompactionRequest(const entities::CompactionRequestIntent&) {
  return base::Fail("This session cannot compact its context");
}

void Virir::DispatchSessionModelOverride(const entities::SessionModelOverrideIntent& intent) {
  if (intent.CommandID.empty() || intent.HistoryID != GetCurrentHistoryId()) return;
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendSessionModelOverrideResultIntent(
          ctx_, *live.connection, live.subject, Sender(), intent.WorkflowID, intent.HistoryID,
          intent.CommandID, false, "This session cannot change its models");
      !sent) {
    Print("Failed to send SessionModelOverrideResultIntent: " + sent.error().message());
  }
}

entities::OutputItem Virir::withSessionModel(const entities::OutputItem& item) const {
  return item;
}

std::vector<entities::SessionModelOverride> Virir::sessionModelOverridesSnapshot() const {
  return {};
}

void Virir::clearSessionModelOverrides() {}

void Virir::setActiveOutputItem(std::optional<entities::OutputItem>) {}

std::optional<entities::OutputItem> Virir::activeCompactionOutputItem() const {
  return std::nullopt;
}

TurnResult Virir::sendOutputPromptWithCompaction(
    const base::Context& ctx, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& history_id,
    const entities::OutputItem* item, entities::Ref<entities::LLMConversation> conversation) {
  if (auto applied = applyWorkflowInstructions(ctx, item, *conversation); !applied) {
    return {conversation, std::unexpected(applied.error())};
  }
  return sendPromptWithPauseAndMessages(ctx, workflow, step, history_id, std::move(conversation),
                                        nullptr, {});
}

base::Result<void> Virir::maybeAutoCompact(const base::Context&, const entities::OutputItem&,
                                           const entities::LLMConversation&) {
  return {};
}

entities::Ref<entities::CompactionAvailability> Virir::compactionAvailability() const {
  return nullptr;
}

}  // namespace agents
