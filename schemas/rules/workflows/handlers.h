#pragma once

#include <string>
#include <string_view>

#include "workflows/v1/workflows_types.pb.h"

namespace rules::workflows {

// The handler keys that the agent knows, and how a tool finds its handler.

// True for the keys of expected-output handlers: "workflow_virir", "worktree_virir",
// "devops_virir", "workstation_virir", "research_virir", "google_virir", "stripe_virir",
// "computer_virir", "slack_virir", "monitor_virir" and "openai".
bool IsExpectedOutputHandlerKey(std::string_view key);

// True for the keys of tool handlers: "openai", "workstation_virir" and "client_action".
bool IsToolHandlerKey(std::string_view key);

// The handler key of a tool: its own, or the workflow's when its own is empty.
std::string_view ToolHandlerKey(const ::workflows::v1::Workflow& workflow,
                                const ::workflows::v1::WorkflowTool& tool);

// "eo gen 117 handler not found: <key>", the error of a turn whose handler key names no
// expected-output handler.
std::string ExpectedOutputHandlerNotFound(std::string_view key);

// "Tool handler not found for tool: <tool name>"; the tool is not run.
std::string ToolHandlerNotFound(std::string_view tool_name);

// The handler that set-up turns run with.
inline constexpr std::string_view kSetupHandlerKey = "workstation_virir";

}  // namespace rules::workflows
