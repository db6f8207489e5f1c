#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

base::Result<void> Virir::applyWorkflowInstructions(const base::Context&,
                                                    const entities::OutputItem*,
                                                    entities::LLMConversation&) {
  return {};
}

}  // namespace agents
