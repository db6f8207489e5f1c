#pragma once

#include <string>

#include "virir/internal/agents/handlers/tools/tool_handler.h"

namespace tools {

// The "openai" step tools: not built yet. Every tool answers "openai tool handler not yet
// implemented" as a "string" output, without an error; a streaming one ends with
// NoStreamingError.
class OpenAIToolHandler final : public ToolHandler {
 public:
  explicit OpenAIToolHandler(std::string name = "openai") : name_(std::move(name)) {}

  StreamingOutput HandleStreamingTool(const base::Context& ctx, const entities::WorkflowTool& tool,
                                      const entities::Workflow& workflow,
                                      repositories::Session repository,
                                      zeru::DocumentsService* documents,
                                      handlers::SessionParams& params) override;
  base::Result<Result> HandleTool(const base::Context& ctx, const entities::WorkflowTool& tool,
                                  const entities::Workflow& workflow,
                                  repositories::Session repository,
                                  zeru::DocumentsService* documents,
                                  handlers::SessionParams& params) override;
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace tools
