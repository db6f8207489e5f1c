#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

base::Result<Virir::Answer> Virir::handleNeedFeedback(const base::Context&,
                                                      const entities::Workflow&,
                                                      const entities::WorkflowStep&,
                                                      const std::string&, Question) {
  return base::Fail("no input from WebSocket or CLI");
}

}  // namespace agents
