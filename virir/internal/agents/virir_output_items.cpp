#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

base::Result<bool> Virir::RunStepSetup(const base::Context&, const entities::Workflow&,
                                       const entities::WorkflowStep&, const std::string&) {
  return true;
}

base::Result<void> Virir::processExpectedOutput(const base::Context&, const std::string&,
                                                const entities::Workflow&,
                                                const entities::WorkflowStep&, std::string&,
                                                const entities::ExpectedOutputSelectionMetadata&,
                                                const std::string&,
                                                const entities::Ref<entities::MultimodalContent>&) {
  return base::Fail("model turns are not available");
}

std::optional<entities::LLMModel> Virir::llmModelForResult(const entities::OutputItem*,
                                                           const entities::LLMConversation&) {
  return std::nullopt;
}

}  // namespace agents
