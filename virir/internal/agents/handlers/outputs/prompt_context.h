#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/workflow.h"

namespace networking {
class Manager;
}  // namespace networking

// The sections the task handlers add to a workflow's prompt, and the add-ons they run. Until
// workstation settings and add-ons are built into this program, no workflow has either: the
// sections are empty and registering add-ons does nothing.
namespace outputs {

// The "## Workstation settings for this workflow" section, or empty.
inline std::string WorkflowSettingsPromptContext(std::string_view /*workflow_id*/) { return {}; }

// The "## Add-ons of this workflow" section, or empty.
inline std::string AddonsPromptContext(const entities::Workflow& /*workflow*/) { return {}; }

// Registers the workflow's add-ons and the add-on host for the task handlers.
inline void SetWorkflowAddons(const std::vector<std::string>& /*addon_names*/,
                              networking::Manager* /*manager*/) {}

}  // namespace outputs
