#include "schemas/rules/workflows/handlers.h"

#include <algorithm>
#include <array>

namespace rules::workflows {
namespace {

constexpr std::array<std::string_view, 11> kExpectedOutputHandlers{
    "workflow_virir", "worktree_virir", "devops_virir", "workstation_virir",
    "research_virir", "google_virir",   "stripe_virir", "computer_virir",
    "slack_virir",    "monitor_virir",  "openai",
};

constexpr std::array<std::string_view, 3> kToolHandlers{"openai", "workstation_virir",
                                                        "client_action"};

}  // namespace

bool IsExpectedOutputHandlerKey(std::string_view key) {
  return std::find(kExpectedOutputHandlers.begin(), kExpectedOutputHandlers.end(), key) !=
         kExpectedOutputHandlers.end();
}

bool IsToolHandlerKey(std::string_view key) {
  return std::find(kToolHandlers.begin(), kToolHandlers.end(), key) != kToolHandlers.end();
}

std::string_view ToolHandlerKey(const ::workflows::v1::Workflow& workflow,
                                const ::workflows::v1::WorkflowTool& tool) {
  return tool.handler_key().empty() ? std::string_view(workflow.handler_key())
                                    : std::string_view(tool.handler_key());
}

std::string ExpectedOutputHandlerNotFound(std::string_view key) {
  return "eo gen 117 handler not found: " + std::string(key);
}

std::string ToolHandlerNotFound(std::string_view tool_name) {
  return "Tool handler not found for tool: " + std::string(tool_name);
}

}  // namespace rules::workflows
