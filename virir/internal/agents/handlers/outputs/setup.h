#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "virir/internal/entities/vocabulary.h"
#include "virir/internal/repositories/session.h"

// The workstation set-up checks the session's set-up items use. Until the workstation set-up
// checks are built into this program, no requirement is ever missing (so set-up items never
// run) and no set-up job runs.
namespace outputs {

// The set-up jobs running in the background and what they show.
struct SetupJobs {
  std::set<entities::SetupRequirement> requirements;  // those with a running job
  std::vector<std::string> activity;                  // the last lines of each job's output
  std::string user_code;                              // a device sign-in that waits, if any
  std::string verification_address;
  std::string sign_in_title;
  std::string sign_in_detail;
  std::string sign_in_action;
};

// The running set-up jobs: none yet.
inline SetupJobs SetupJobsRunning() { return {}; }

// Whether the requirement applies on this computer: all do until the workstation's use and the
// registered clients are known.
inline bool SetupRequirementApplies(entities::SetupRequirement /*requirement*/) { return true; }

// In list order, the requirements that apply here and are not met: none yet.
inline std::vector<entities::SetupRequirement> MissingSetupRequirements(
    const repositories::Session& /*session*/, std::string_view /*workflow_id*/,
    const std::vector<entities::SetupRequirement>& /*requirements*/) {
  return {};
}

// The prompt of a set-up item: the missing requirements, the project-folder search the user
// already agreed to, and the item's own instructions.
inline std::string SetupPrompt(const std::vector<entities::SetupRequirement>& missing,
                               std::string_view instructions, bool find_projects) {
  std::string prompt =
      "## Workstation setup\n\nThis workflow needs these on the workstation, which are "
      "missing:\n\n";
  bool repo_paths_missing = false;
  for (entities::SetupRequirement requirement : missing) {
    if (requirement == entities::SetupRequirement::kRepoPaths) repo_paths_missing = true;
    prompt += "- **" + std::string(entities::String(requirement)) + ":** " +
              std::string(entities::Title(requirement)) + "\n";
  }
  if (find_projects && repo_paths_missing) {
    prompt +=
        "\nThe user opened this session from Code to find their project folders and already "
        "agreed to the search: look for them in their home folder now, without asking first, "
        "then let them pick which to add.\n";
  }
  std::string_view trimmed = base::TrimSpace(instructions);
  if (!trimmed.empty()) {
    prompt += "\n";
    prompt += trimmed;
    prompt += "\n";
  }
  return prompt;
}

}  // namespace outputs
