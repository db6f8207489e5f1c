#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/agents/handlers/session_params.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/prompt_result.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/repositories/session.h"

namespace networking {
class Manager;
}  // namespace networking

// What the session does with a model's answer for an output item: the expected-output handlers
// of the task handlers, and the prompt sections they contribute.
namespace outputs {

// Carries out a model's answer for one output item of a workflow.
class ExpectedOutputHandler {
 public:
  virtual ~ExpectedOutputHandler() = default;
  // The handler reads the agent through the session parameter "_virir_state" and the current
  // step through "_current_step_id".
  virtual base::Result<entities::PromptResult> HandleExpectedOutput(
      const entities::Workflow& workflow, repositories::Session repository,
      const entities::LLMConversation& conversation, const entities::OutputItem& item,
      handlers::SessionParams& params, networking::Manager* manager) = 0;
  virtual std::string Name() const = 0;
};

// The expected-output handlers by key (a workflow's `HandlerKey`; set-up items use
// "workstation_virir").
class ExpectedOutputHandlerRegistry {
 public:
  void RegisterHandler(std::string key, std::shared_ptr<ExpectedOutputHandler> handler) {
    handlers_.insert_or_assign(std::move(key), std::move(handler));
  }
  // The handler under `key`, or null.
  std::shared_ptr<ExpectedOutputHandler> GetHandler(std::string_view key) const {
    auto it = handlers_.find(key);
    return it == handlers_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, std::shared_ptr<ExpectedOutputHandler>, std::less<>> handlers_;
};

// The session's registry. Until the task handlers are built into this program it is empty: a
// lookup finds no handler, and the session reports the missing handler as it does for an
// unknown key.
inline std::shared_ptr<ExpectedOutputHandlerRegistry> NewRegistry() {
  return std::make_shared<ExpectedOutputHandlerRegistry>();
}

}  // namespace outputs
