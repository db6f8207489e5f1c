#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

base::Result<void> Virir::DispatchLLMConversationControl(
    const entities::LLMConversationControlIntent&) {
  return base::Fail("No model call is running in this session");
}

TurnResult Virir::sendPromptWithPause(const base::Context& ctx, const entities::Workflow& workflow,
                                      const entities::WorkflowStep& step,
                                      const std::string& history_id,
                                      entities::Ref<entities::LLMConversation> conversation) {
  return sendPromptWithPauseAndMessages(ctx, workflow, step, history_id, std::move(conversation),
                                        nullptr, {});
}

TurnResult Virir::sendPromptWithPauseAndMessages(
    const base::Context&, const entities::Workflow&, const entities::WorkflowStep&,
    const std::string&, entities::Ref<entities::LLMConversation> conversation,
    std::vector<entities::ChatMessage>*, providers::DeltaCallback) {
  return {conversation, base::Fail("model turns are not available")};
}

void Virir::clearPendingPause() {}

bool Virir::llmOperationActive() const { return false; }

void Virir::recordConversation(const entities::LLMConversation&) {}

}  // namespace agents
