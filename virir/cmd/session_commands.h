#pragma once

#include <string>

namespace cmd {

// `zeru [workflow_id] [workstation_id] [workstation_name]`: runs a workflow session from the
// launch payload on standard input. Every failure ends the process itself (status 1).
void runWorkflowSession(const std::string& workflow_id, const std::string& workstation_id,
                        const std::string& workstation_name);

}  // namespace cmd
