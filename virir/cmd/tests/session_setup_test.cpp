#include "virir/cmd/session_setup.h"

#include <gtest/gtest.h>

#include <memory>

namespace cmd {
namespace {

TEST(SessionSetupTest, ChannelUsersDescribeTheAgentAndItsWorkstation) {
  const entities::Time at = entities::Time::FromUnix(1'700'000'000, 0);
  const SessionChannelUsers users = NewSessionChannelUsers(
      "Weekly report", "ws-1", "Work Mac", "h-1", [] { return std::string("agent-ulid"); },
      [&] { return at; });

  entities::WorkflowChannelUser agent;
  agent.ID = "agent-ulid";
  agent.Name = "Weekly report";
  agent.DeviceType = entities::DeviceType::kVirir;
  agent.Status = entities::ChannelUserStatus::kOnline;
  agent.LastSeen = at;
  agent.HistoryID = "h-1";
  EXPECT_EQ(users.agent, agent);

  entities::WorkflowChannelUser workstation;
  workstation.ID = "ws-1";
  workstation.Name = "Work Mac";
  workstation.DeviceType = entities::DeviceType::kDesktop;
  workstation.Status = entities::ChannelUserStatus::kOnline;
  workstation.LastSeen = at;
  workstation.HistoryID = "h-1";
  EXPECT_EQ(users.workstation, workstation);
}

TEST(SessionSetupTest, TheHistoryIdIsThePayloadsOrANewOne) {
  config::Config config;
  EXPECT_EQ(SessionHistoryID(config, [] { return std::string("fresh"); }), "fresh");
  config.HistoryID = "given";
  EXPECT_EQ(SessionHistoryID(config, [] { return std::string("fresh"); }), "given");
}

TEST(SessionSetupTest, RepositoryRootsSkipIncompleteEntries) {
  const std::vector<config::RepoPath> paths = {
      {.Key = "web", .Path = "/src/web-old"},
      {.Key = "", .Path = "/src/nameless"},
      {.Key = "api", .Path = ""},
      {.Key = "web", .Path = "/src/web"},
      {.Key = "docs", .Path = "/src/docs"},
  };
  EXPECT_EQ(WorkflowRepositoryRoots(paths),
            (repositories::RootTable{{"docs", "/src/docs"}, {"web", "/src/web"}}));
}

TEST(SessionSetupTest, ProviderKeysTakeEachKeyFromItsProvider) {
  config::Config config;
  config.OpenAIAPIKey = "k-openai";
  config.AnthropicAPIKey = "k-anthropic";
  config.GeminiAPIKey = "k-gemini";
  config.GrokAPIKey = "k-grok";
  config.GroqAPIKey = "k-groq";
  config.DeepSeekAPIKey = "k-deepseek";
  config.FireworksAPIKey = "k-fireworks";
  config.OpenRouterAPIKey = "k-openrouter";
  config.ElevenLabsAPIKey = "k-elevenlabs";
  EXPECT_EQ(ProviderKeysFromConfig(config), (api::ProviderAPIKeys{
                                                .OpenAI = "k-openai",
                                                .Anthropic = "k-anthropic",
                                                .Google = "k-gemini",
                                                .XAI = "k-grok",
                                                .Groq = "k-groq",
                                                .DeepSeek = "k-deepseek",
                                                .Fireworks = "k-fireworks",
                                                .OpenRouter = "k-openrouter",
                                            }));
}

TEST(SessionSetupTest, ForkOriginAndMetadataComeOnlyWithThePayloads) {
  config::Config config;
  EXPECT_FALSE(ForkOriginFromConfig(config));
  EXPECT_FALSE(SessionMetadataFromConfig(config));

  config.ForkOrigin = std::make_shared<config::ForkOrigin>(config::ForkOrigin{
      .SourceHistoryID = "h-0",
      .CheckpointSessionHistoryItemID = "item-7",
      .SourceConversationID = "conv-2",
      .SourceWorkflowTitle = "Plan",
  });
  config.WorkflowSessionMetadata = std::make_shared<config::WorkflowSessionMetadata>();
  config.WorkflowSessionMetadata->VoiceStreamingEnabled = true;
  config.WorkflowSessionMetadata->FindProjects = true;

  EXPECT_EQ(ForkOriginFromConfig(config), (entities::ForkOrigin{
                                              .SourceHistoryID = "h-0",
                                              .CheckpointSessionHistoryItemID = "item-7",
                                              .SourceConversationID = "conv-2",
                                              .SourceWorkflowTitle = "Plan",
                                          }));
  const auto metadata = SessionMetadataFromConfig(config);
  ASSERT_TRUE(metadata);
  EXPECT_TRUE(metadata->VoiceStreamingEnabled);
  EXPECT_TRUE(metadata->FindProjects);
  EXPECT_FALSE(metadata->RoutineRun);
}

}  // namespace
}  // namespace cmd
