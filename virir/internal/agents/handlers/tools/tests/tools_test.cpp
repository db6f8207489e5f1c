#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "virir/internal/agents/handlers/tools/client_action.h"
#include "virir/internal/agents/handlers/tools/openai.h"
#include "virir/internal/agents/handlers/tools/workstation.h"

namespace tools {
namespace {

class ToolsTest : public ::testing::Test {
 protected:
  base::Result<Result> Run(ToolHandler& handler, const std::string& tool_name = "tool") {
    entities::WorkflowTool tool;
    tool.Name = tool_name;
    return handler.HandleTool(base::Context(), tool, entities::Workflow(), {}, nullptr, params);
  }
  handlers::SessionParams params;
};

TEST_F(ToolsTest, ClientActionChecksTargetThenAction) {
  struct Case {
    const char* name;
    std::any target;
    std::string action;
    std::string document;
    std::string workflow;
    std::string expected;  // the output, or the error
  };
  const Case cases[] = {
      {"number as target", std::any(42), "open_document_detail", "d1", "",
       "target_channel_user_id is required"},
      {"absent target", std::any(), "open_document_detail", "d1", "",
       "target_channel_user_id is required"},
      {"not a member (before the action check)", std::string("tablet"), "dance", "", "",
       "target channel user tablet not found in channel"},
      {"unknown action", std::string("phone"), "dance", "", "", "unknown action_type: dance"},
      {"empty document id", std::string("phone"), "open_document_detail", "", "",
       "document_id is required for open_document_detail action"},
      {"empty workflow id", std::string("phone"), "open_workflow_detail", "", "",
       "workflow_id is required for open_workflow_detail action"},
      {"document", std::string("phone"), "open_document_detail", "d1", "",
       "client action open_document_detail sent to phone"},
      {"workflow", std::string("phone"), "open_workflow_detail", "", "w1",
       "client action open_workflow_detail sent to phone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<entities::ClientActionIntent> sent;
    ClientActionToolHandler handler(
        "client_action",
        [&](const base::Context&,
            const entities::ClientActionIntent& action) -> base::Result<void> {
          sent.push_back(action);
          return {};
        },
        [] {
          entities::WorkflowChannelUser phone;
          phone.ID = "phone";
          return std::vector<entities::WorkflowChannelUser>{phone};
        });
    params.Clear();
    if (c.target.has_value()) params.Set("target_channel_user_id", c.target);
    params.Set("action_type", c.action);
    params.Set("document_id", c.document);
    params.Set("workflow_id", c.workflow);
    auto result = Run(handler);
    if (result) {
      EXPECT_EQ(result->Output, c.expected);
      EXPECT_EQ(result->OutputType, "string");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].TargetChannelUserID, "phone");
      if (!c.document.empty()) EXPECT_EQ(sent[0].OpenDocumentDetail->DocumentID, c.document);
      if (!c.workflow.empty()) EXPECT_EQ(sent[0].OpenWorkflowDetail->WorkflowID, c.workflow);
    } else {
      EXPECT_EQ(result.error().message(), c.expected);
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST_F(ToolsTest, ClientActionSendFailureIsWrapped) {
  ClientActionToolHandler handler(
      "client_action",
      [](const base::Context&, const entities::ClientActionIntent&) -> base::Result<void> {
        return base::Fail("not connected");
      },
      [] {
        entities::WorkflowChannelUser phone;
        phone.ID = "phone";
        return std::vector<entities::WorkflowChannelUser>{phone};
      });
  params.Set("target_channel_user_id", std::string("phone"));
  params.Set("action_type", std::string("open_workflow_detail"));
  params.Set("workflow_id", std::string("w1"));
  auto result = Run(handler);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "failed to send client action intent: not connected");
}

class FixedUsage : public SubscriptionUsageReader {
 public:
  std::optional<entities::SubscriptionUsageArtifact> usage;
  std::optional<entities::SubscriptionUsageArtifact> ReadSubscriptionUsage(
      const base::Context&) override {
    return usage;
  }
};

TEST_F(ToolsTest, WorkstationUsage) {
  auto reader = std::make_shared<FixedUsage>();
  auto summary = [](const entities::SubscriptionUsageArtifact& usage) {
    return "usage of " + usage.WorkstationName;
  };
  WorkstationToolHandler without_reader(nullptr, summary);
  EXPECT_EQ(Run(without_reader, "subscription_usage").error().message(),
            "connected usage is unavailable in this session");
  WorkstationToolHandler handler(reader, summary);
  EXPECT_EQ(Run(handler, "disk_usage").error().message(),
            "unknown workstation step tool \"disk_usage\"");
  EXPECT_EQ(Run(handler, "subscription_usage").error().message(),
            "connected usage is unavailable in this session");

  reader->usage = entities::SubscriptionUsageArtifact{};
  reader->usage->WorkstationID = "mac-1";
  reader->usage->WorkstationName = "Studio";
  auto no_providers = Run(handler, "subscription_usage");
  ASSERT_TRUE(no_providers);
  EXPECT_EQ(no_providers->Output, "usage of Studio");
  EXPECT_TRUE(no_providers->Artifacts.empty());

  reader->usage->Providers.push_back(std::make_shared<entities::SubscriptionProviderUsage>());
  auto with_provider = Run(handler, "subscription_usage");
  ASSERT_TRUE(with_provider);
  ASSERT_EQ(with_provider->Artifacts.size(), 1u);
  EXPECT_EQ(with_provider->Artifacts[0]->Title, "Connected usage");
  EXPECT_EQ(with_provider->Artifacts[0]->ReplaceKey, "subscription_usage/mac-1");
  ASSERT_TRUE(with_provider->Artifacts[0]->SubscriptionUsage);
}

TEST_F(ToolsTest, PlaceholderAndNoStreaming) {
  OpenAIToolHandler openai;
  auto result = Run(openai);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Output, "openai tool handler not yet implemented");
  EXPECT_EQ(result->OutputType, "string");

  auto streaming = openai.HandleStreamingTool(base::Context(), {}, {}, {}, nullptr, params);
  ASSERT_TRUE(streaming.Stream);
  EXPECT_FALSE(streaming.Stream->Lines.Pop().has_value());  // closed, no lines
  auto error = streaming.Stream->Error.Pop();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(),
            "openai step tools do not support streaming; set shouldStream to false");
}

}  // namespace
}  // namespace tools
