#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

base::Result<Virir::Selection> Virir::selectExpectedOutput(const base::Context&,
                                                           const entities::Workflow&,
                                                           const entities::WorkflowStep&,
                                                           const std::string&, const std::string&,
                                                           const std::string&) {
  return base::Fail("model turns are not available");
}

void Virir::appendUserMessage(const std::string&, entities::LLMChatFormatType, const std::string&,
                              const entities::Ref<entities::MultimodalContent>&) {}

void Virir::appendVirirMessage(const std::string&, entities::LLMChatFormatType, const std::string&,
                               const entities::Ref<entities::MultimodalContent>&) {}

void Virir::appendResponseToStepMessages(const entities::Ref<entities::LLMResponse>&) {}

}  // namespace agents
