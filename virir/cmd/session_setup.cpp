#include "virir/cmd/session_setup.h"

namespace cmd {

SessionChannelUsers NewSessionChannelUsers(const std::string& workflow_title,
                                           const std::string& workstation_id,
                                           const std::string& workstation_name,
                                           const std::string& history_id,
                                           const std::function<std::string()>& new_id,
                                           const entities::Clock& now) {
  SessionChannelUsers users;
  users.agent = entities::NewWorkflowChannelUser(workflow_title, entities::DeviceType::kVirir,
                                                 entities::ChannelUserStatus::kOnline, new_id, now);
  users.agent.HistoryID = history_id;
  users.workstation.ID = workstation_id;
  users.workstation.Name = workstation_name;
  users.workstation.DeviceType = entities::DeviceType::kDesktop;
  users.workstation.Status = entities::ChannelUserStatus::kOnline;
  users.workstation.LastSeen = now();
  users.workstation.HistoryID = history_id;
  return users;
}

std::string SessionHistoryID(const config::Config& config,
                             const std::function<std::string()>& new_id) {
  return config.HistoryID.empty() ? new_id() : config.HistoryID;
}

repositories::RootTable WorkflowRepositoryRoots(const std::vector<config::RepoPath>& paths) {
  repositories::RootTable roots;
  for (const config::RepoPath& entry : paths) {
    if (entry.Key.empty() || entry.Path.empty()) continue;
    roots.insert_or_assign(entry.Key, entry.Path);
  }
  return roots;
}

api::ProviderAPIKeys ProviderKeysFromConfig(const config::Config& config) {
  return api::ProviderAPIKeys{
      .OpenAI = config.OpenAIAPIKey,
      .Anthropic = config.AnthropicAPIKey,
      .Google = config.GeminiAPIKey,
      .XAI = config.GrokAPIKey,
      .Groq = config.GroqAPIKey,
      .DeepSeek = config.DeepSeekAPIKey,
      .Fireworks = config.FireworksAPIKey,
      .OpenRouter = config.OpenRouterAPIKey,
  };
}

std::optional<entities::ForkOrigin> ForkOriginFromConfig(const config::Config& config) {
  if (!config.ForkOrigin) return std::nullopt;
  const config::ForkOrigin& origin = *config.ForkOrigin;
  return entities::ForkOrigin{
      .SourceHistoryID = origin.SourceHistoryID,
      .CheckpointSessionHistoryItemID = origin.CheckpointSessionHistoryItemID,
      .SourceConversationID = origin.SourceConversationID,
      .SourceWorkflowTitle = origin.SourceWorkflowTitle,
  };
}

std::optional<entities::WorkflowSessionMetadata> SessionMetadataFromConfig(
    const config::Config& config) {
  if (!config.WorkflowSessionMetadata) return std::nullopt;
  entities::WorkflowSessionMetadata metadata;
  metadata.VoiceStreamingEnabled = config.WorkflowSessionMetadata->VoiceStreamingEnabled;
  metadata.FindProjects = config.WorkflowSessionMetadata->FindProjects;
  return metadata;
}

}  // namespace cmd
