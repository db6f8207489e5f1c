#pragma once

// What the `zeru` command derives from the launch configuration before it hands a workflow
// session to the agent.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "virir/internal/config/config.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/repositories/session.h"
#include "virir/internal/utils/api/provider_api_keys.h"

namespace cmd {

// The two members of a workflow session on the live channel: the agent (named after the
// workflow, a fresh id) and the workstation it runs on (the command's arguments). Both online,
// last seen now, and carrying the session's history id.
struct SessionChannelUsers {
  entities::WorkflowChannelUser agent;
  entities::WorkflowChannelUser workstation;
};
SessionChannelUsers NewSessionChannelUsers(const std::string& workflow_title,
                                           const std::string& workstation_id,
                                           const std::string& workstation_name,
                                           const std::string& history_id,
                                           const std::function<std::string()>& new_id,
                                           const entities::Clock& now);

// The session's history id: the payload's, or `new_id()` when it is empty.
std::string SessionHistoryID(const config::Config& config,
                             const std::function<std::string()>& new_id);

// The repository table of a workflow session: every entry whose key and path are both
// non-empty; of a repeated key the later entry wins.
repositories::RootTable WorkflowRepositoryRoots(const std::vector<config::RepoPath>& paths);

// The eight provider keys of the configuration, as the payload gave them.
api::ProviderAPIKeys ProviderKeysFromConfig(const config::Config& config);

// The fork origin of the payload, none without one.
std::optional<entities::ForkOrigin> ForkOriginFromConfig(const config::Config& config);

// The session metadata of the payload (its voice-streaming and find-projects flags), none
// without metadata. Routine runs are not started by this build: the metadata names none.
std::optional<entities::WorkflowSessionMetadata> SessionMetadataFromConfig(
    const config::Config& config);

}  // namespace cmd
