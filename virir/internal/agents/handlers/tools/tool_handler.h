#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/handlers/session_params.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/prompt_result.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/repositories/session.h"

namespace zeru {
class DocumentsService;
}  // namespace zeru

// The step tools: what a workflow step runs before the model is asked anything.
namespace tools {

// A tool's output.
struct Result {
  std::string Output;
  std::string OutputType;  // such as "string", "markdown" or "terminal_output"
  std::vector<entities::Ref<entities::Artifact>> Artifacts;
};

// A streaming tool's output: lines, then the final text or an error. A tool that does not
// stream closes `Lines` and puts its error in `Error` at once.
struct StreamingOutput {
  std::shared_ptr<entities::StreamResult> Stream;
  std::string OutputType;
};

// A family of step tools, selected by a tool's handler key. Runs on the step body's task.
class ToolHandler {
 public:
  virtual ~ToolHandler() = default;
  virtual StreamingOutput HandleStreamingTool(const base::Context& ctx,
                                              const entities::WorkflowTool& tool,
                                              const entities::Workflow& workflow,
                                              repositories::Session repository,
                                              zeru::DocumentsService* documents,
                                              handlers::SessionParams& params) = 0;
  virtual base::Result<Result> HandleTool(const base::Context& ctx,
                                          const entities::WorkflowTool& tool,
                                          const entities::Workflow& workflow,
                                          repositories::Session repository,
                                          zeru::DocumentsService* documents,
                                          handlers::SessionParams& params) = 0;
  virtual std::string Name() const = 0;
};

// The step tool handlers of a session by key. Filled while the session's handler is built,
// read only afterwards.
class ToolHandlerRegistry {
 public:
  // Stores or replaces the handler under `key`.
  void RegisterHandler(std::string key, std::shared_ptr<ToolHandler> handler) {
    handlers_.insert_or_assign(std::move(key), std::move(handler));
  }
  // The handler under `key`, or null.
  std::shared_ptr<ToolHandler> GetHandler(std::string_view key) const {
    auto it = handlers_.find(key);
    return it == handlers_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, std::shared_ptr<ToolHandler>, std::less<>> handlers_;
};

// A stream that has ended with `error` and no lines: what a handler that cannot stream gives.
std::shared_ptr<entities::StreamResult> FailedStream(std::string error);

// The error of a handler that cannot stream: "%s step tools do not support streaming; set
// shouldStream to false" with the handler's name.
std::string NoStreamingError(std::string_view handler_name);

}  // namespace tools
