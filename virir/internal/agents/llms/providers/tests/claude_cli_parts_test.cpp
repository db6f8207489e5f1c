// The pieces of the Claude Code back-end that need no process: the launch settings, the content
// blocks, the reading of a turn's lines and the cost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/providers/claude_cli_blocks.h"
#include "virir/internal/agents/llms/providers/claude_cli_cost.h"
#include "virir/internal/agents/llms/providers/claude_cli_launch.h"
#include "virir/internal/agents/llms/providers/claude_cli_stream.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace providers {
namespace {

using ::testing::ElementsAre;

TEST(ClaudeCLILaunchTest, EffortWords) {
  struct Case {
    const char* given;
    const char* word;
  } cases[] = {{"low", "low"}, {"High ", "high"},    {" MEDIUM", "medium"}, {"xhigh", "xhigh"},
               {"max", "max"}, {"minimal", "xhigh"}, {"", "xhigh"},         {"ultra", "xhigh"}};
  for (const Case& c : cases) EXPECT_EQ(claudeCLIEffort(c.given), c.word) << c.given;
}

TEST(ClaudeCLILaunchTest, ArgumentsFollowTheSettings) {
  ClaudeCLILaunch launch;
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = "claude-cli/opus";
  launch.model = model;
  launch.effort = "high";
  launch.system_prompt = "Be brief.";
  const std::vector<std::string> base = {"-p",
                                         "--input-format",
                                         "stream-json",
                                         "--output-format",
                                         "stream-json",
                                         "--include-partial-messages",
                                         "--replay-user-messages",
                                         "--verbose",
                                         "--tools",
                                         "",
                                         "--disallowedTools",
                                         "mcp__*",
                                         "--strict-mcp-config",
                                         "--mcp-config",
                                         R"({"mcpServers":{}})",
                                         "--no-chrome",
                                         "--disable-slash-commands",
                                         "--setting-sources",
                                         "",
                                         "--settings",
                                         R"({"disableAllHooks":true})",
                                         "--no-session-persistence",
                                         "--model",
                                         "opus",
                                         "--effort",
                                         "high"};

  std::vector<std::string> expected = base;
  expected.insert(expected.end(), {"--append-system-prompt", "Be brief."});
  EXPECT_EQ(claudeCLIArguments(launch), expected);

  launch.web_search = true;
  launch.replace_system_prompt = true;
  launch.system_prompt.clear();
  expected = base;
  expected[9] = "WebSearch,WebFetch";
  expected.insert(expected.end(), {"--allowedTools", "WebSearch,WebFetch", "--system-prompt", ""});
  EXPECT_EQ(claudeCLIArguments(launch), expected);

  launch.web_search = false;
  launch.replace_system_prompt = false;
  expected = base;
  EXPECT_EQ(claudeCLIArguments(launch), expected);
}

TEST(ClaudeCLILaunchTest, EnvironmentWithholdsClaudeSettingsAndAddsItsOwn) {
  testkit::ScopedEnv key("ANTHROPIC_API_KEY", "sk-secret");
  testkit::ScopedEnv base_url("ANTHROPIC_BASE_URL", "http://127.0.0.1:1");
  testkit::ScopedEnv code("CLAUDE_CODE_USE_BEDROCK", "1");
  testkit::ScopedEnv nested("CLAUDECODE", "1");
  testkit::ScopedEnv token("ACCESS_TOKEN", "secret");
  testkit::ScopedEnv kept("DIRERI_KEPT_FOR_TEST", "yes");
  const std::vector<std::string> env = cliEnvironment();
  for (const std::string& entry : env) {
    const std::string name = entry.substr(0, entry.find('='));
    EXPECT_FALSE(
        name.starts_with("ANTHROPIC_") || name == "CLAUDECODE" || name == "ACCESS_TOKEN" ||
        (name.starts_with("CLAUDE_CODE_") && entry != "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"))
        << entry;
  }
  EXPECT_NE(std::find(env.begin(), env.end(), "DIRERI_KEPT_FOR_TEST=yes"), env.end());
  ASSERT_GE(env.size(), 2u);
  EXPECT_EQ(env[env.size() - 2], "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1");
  EXPECT_EQ(env.back(), "DISABLE_AUTO_COMPACT=1");
}

TEST(ClaudeCLILaunchTest, SettingsComeFromTheConversation) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->SystemPromptContent = "System.";
  conversation.Prompt->ReplaceDefaultSystemPrompt = true;
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->Provider = "claude-cli";
  conversation.Model->Model->RawModelName = "claude-cli/sonnet";
  conversation.Model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  conversation.Model->AnthropicMetadata->CredentialSource = entities::kCredentialSourceSubscription;
  conversation.Model->AnthropicMetadata->RawModelName = "claude-cli/sonnet";
  conversation.Model->AnthropicMetadata->ReasoningEffort = "Medium";
  conversation.Model->AnthropicMetadata->UseWebSearch = true;

  base::Result<ClaudeCLILaunch> launch =
      resolveCLILaunch(base::Context(), conversation, nullptr, "/work/dir");
  ASSERT_TRUE(launch) << launch.error().message();
  EXPECT_EQ(launch->RawModelName(), "claude-cli/sonnet");
  EXPECT_EQ(launch->system_prompt, "System.");
  EXPECT_TRUE(launch->replace_system_prompt);
  EXPECT_EQ(launch->directory, "/work/dir");
  EXPECT_EQ(launch->effort, "medium");
  EXPECT_TRUE(launch->web_search);
  EXPECT_EQ(launch->Key(),
            std::string("claude-cli/sonnet\0/work/dir\0System.\0true\0medium\0true", 52));
}

entities::Ref<entities::MultimodalContent> WithAttachment(std::string bytes, std::string mime) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind =
      mime == "application/pdf" ? entities::ContentKind::kFile : entities::ContentKind::kImage;
  attachment->MimeType = mime;
  attachment->InlineData = std::make_shared<entities::InlineData>();
  attachment->InlineData->Data.assign(bytes.begin(), bytes.end());
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::move(attachment);
  auto content = std::make_shared<entities::MultimodalContent>();
  content->Parts.push_back(std::move(part));
  return content;
}

TEST(ClaudeCLIBlocksTest, TextAndAttachmentsWithinTheLimits) {
  nlohmann::json blocks = nlohmann::json::array();
  ASSERT_TRUE(cliBlocks(base::Context(), blocks, " look \n",
                        WithAttachment("png", "image/png").get(), nullptr));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], nlohmann::json({{"type", "text"}, {"text", " look \n"}}));
  EXPECT_EQ(
      blocks[1],
      nlohmann::json::parse(
          R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"cG5n"}})"));

  struct Case {
    const char* name;
    std::size_t size;
    const char* mime;
    const char* error;  // "" for success
  } cases[] = {
      {"5 MiB image", 5 << 20, "image/webp", ""},
      {"5 MiB + 1 image", (5 << 20) + 1, "image/webp",
       "Claude image must be between 1 byte and 5 MiB"},
      {"empty image", 0, "image/png", "Claude image must be between 1 byte and 5 MiB"},
      {"other image type", 10, "image/bmp", "unsupported Claude image type \"image/bmp\""},
      {"20 MiB PDF", 20 << 20, "application/pdf", ""},
      {"20 MiB + 1 PDF", (20 << 20) + 1, "application/pdf",
       "Claude PDF must be between 1 byte and 20 MiB"},
  };
  for (const Case& c : cases) {
    nlohmann::json out = nlohmann::json::array();
    base::Result<void> made =
        cliBlocks(base::Context(), out, "  ",
                  WithAttachment(std::string(c.size, 'x'), c.mime).get(), nullptr);
    if (*c.error == '\0') {
      ASSERT_TRUE(made) << c.name << ": " << made.error().message();
      ASSERT_EQ(out.size(), 1u) << c.name;  // blank text gives no block
      EXPECT_EQ(out[0]["type"], std::string(c.mime) == "application/pdf" ? "document" : "image");
    } else {
      ASSERT_FALSE(made) << c.name;
      EXPECT_EQ(made.error().message(), c.error) << c.name;
    }
  }

  auto stored = WithAttachment("", "image/png");
  stored->Parts[0]->Attachment->InlineData.reset();
  stored->Parts[0]->Attachment->MediaID = "media-1";
  nlohmann::json out = nlohmann::json::array();
  base::Result<void> made = cliBlocks(base::Context(), out, "", stored.get(), nullptr);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "Claude Code requires uploaded or inline attachments");
}

const std::string kTurn = "11111111-2222-4333-8444-555555555555";

std::string Replay() {
  return R"({"type":"user","uuid":")" + kTurn + R"(","message":{"role":"user","content":"hi"}})";
}
std::string TextDelta(const std::string& text) {
  return R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":")" +
         text + R"("}}})";
}
std::string Result(const std::string& extra = "") {
  return R"({"type":"result","subtype":"success","is_error":false,"result":"final","total_cost_usd":0.5)" +
         extra + "}";
}

struct Read {
  base::Result<claudeCLITurnResult> outcome = base::Fail("no result");
  std::vector<StreamDelta> deltas;
};

Read ReadTurn(const std::vector<std::string>& lines) {
  Read read;
  DeltaCallback on_delta = [&](const StreamDelta& delta) { read.deltas.push_back(delta); };
  claudeCLITurnReader reader(kTurn, on_delta);
  for (const std::string& line : lines) {
    base::Result<std::optional<claudeCLITurnResult>> got = reader.Read(line);
    if (!got) {
      read.outcome = std::unexpected(got.error());
      return read;
    }
    if (*got) {
      read.outcome = **got;
      return read;
    }
  }
  return read;
}

TEST(ClaudeCLIStreamTest, AnswerWithoutDeltasComesFromTheResult) {
  Read read = ReadTurn({Replay(), Result()});
  ASSERT_TRUE(read.outcome) << read.outcome.error().message();
  EXPECT_EQ(read.outcome->answer, "final");
  ASSERT_EQ(read.deltas.size(), 1u);
  EXPECT_EQ(read.deltas[0].Type, StreamDeltaType::Text);
  EXPECT_EQ(read.deltas[0].Text, "final");
}

TEST(ClaudeCLIStreamTest, TextAroundAWebSearchAndThinking) {
  Read read = ReadTurn({
      Replay(),
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"hmm"}}})",
      TextDelta("Before."),
      R"({"type":"stream_event","event":{"type":"content_block_start","content_block":{"type":"tool_use","id":"t1","name":"WebSearch"}}})",
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"WebSearch","input":{"query":"q"}},{"type":"tool_use","id":"t2","name":"WebFetch","input":{"url":"https://a.example"}},{"type":"tool_use","id":"t3","name":"Bash","input":{}}]}})",
      R"({"type":"user","uuid":"x","message":{"content":[{"type":"tool_result","tool_use_id":"t1"},{"type":"tool_result","tool_use_id":"t3"}]}})",
      TextDelta("After."),
      Result(
          R"(,"user_message_uuid":")" + kTurn +
          R"(","usage":{"input_tokens":7,"output_tokens":3,"output_tokens_details":{"thinking_tokens":2},"cache_creation":{"ephemeral_1h_input_tokens":4}})"),
  });
  ASSERT_TRUE(read.outcome) << read.outcome.error().message();
  EXPECT_EQ(read.outcome->answer, "Before.\n\nAfter.");
  EXPECT_EQ(read.outcome->thinking, "hmm");
  EXPECT_EQ(read.outcome->usage.input_tokens, 7);
  EXPECT_EQ(read.outcome->usage.thinking_tokens, 2);
  EXPECT_EQ(read.outcome->usage.ephemeral_1h_input_tokens, 4);
  EXPECT_DOUBLE_EQ(read.outcome->total_cost_usd, 0.5);

  std::vector<std::string> seen;
  for (const StreamDelta& delta : read.deltas) {
    if (delta.Type == StreamDeltaType::HostedTool) {
      const HostedToolActivity& tool = *delta.HostedTool;
      seen.push_back("tool " + tool.ID + " " + std::to_string(static_cast<int>(tool.Kind)) + " " +
                     tool.Query + "|" + tool.URL + (tool.Completed ? " done" : ""));
    } else {
      seen.push_back((delta.Type == StreamDeltaType::Thinking ? "thinking " : "text ") +
                     delta.Text);
    }
  }
  EXPECT_THAT(seen, ElementsAre("thinking hmm", "text Before.", "tool t1 1 |", "tool t1 1 q|",
                                "tool t2 2 |https://a.example", "tool t1 1 | done", "text \n\n",
                                "text After."));
}

TEST(ClaudeCLIStreamTest, FailuresOfATurn) {
  const std::string other = R"(,"user_message_uuid":"99999999-2222-4333-8444-555555555555")";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* error;
    bool context_window = false;
  } cases[] = {
      {"result for another input",
       {Replay(), Result(other)},
       "Claude returned a result for a different input"},
      {"prompt too long",
       {Replay(),
        R"({"type":"result","is_error":true,"terminal_reason":"prompt_too_long","result":"Prompt is too long"})"},
       "context window exceeded: Prompt is too long",
       true},
      {"blocking limit",
       {Replay(), R"({"type":"result","terminal_reason":"blocking_limit","result":"limit"})"},
       "context window exceeded: limit",
       true},
      {"failed result",
       {Replay(), R"({"type":"result","subtype":"error_max_turns","is_error":false})"},
       "Claude Code turn failed (error_max_turns); check sign-in and model access in Direri "
       "Setup"},
      {"no correlation",
       {Result()},
       "Claude did not correlate the input; update Claude Code using Setup"},
      {"control request",
       {Replay(), R"({"type":"control_request","request_id":"1"})"},
       "Claude requested a control action that Direri does not handle"},
      {"not JSON", {"not json"}, "invalid Claude stream JSON"},
      {"not an object", {"[1]"}, "invalid Claude stream JSON"},
      {"wrong member type",
       {R"({"type":"result","is_error":"yes"})"},
       "invalid Claude stream JSON"},
      {"nested too deep",
       {std::string(200, '[') + std::string(200, ']')},
       "invalid Claude stream JSON"},
  };
  for (const Case& c : cases) {
    Read read = ReadTurn(c.lines);
    ASSERT_FALSE(read.outcome) << c.name;
    EXPECT_EQ(read.outcome.error().message(), c.error) << c.name;
    EXPECT_EQ(read.outcome.error().Is(ErrContextWindowExceeded), c.context_window) << c.name;
  }
}

TEST(ClaudeCLIStreamTest, ContentThatIsNotAListOfBlocksGivesNoBlocks) {
  base::Result<claudeCLIEvent> event = parseClaudeCLIEvent(
      R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":5}]}})");
  ASSERT_TRUE(event) << event.error().message();
  EXPECT_TRUE(event->blocks.empty());
}

TEST(ClaudeCLIStreamTest, SafetyLimits) {
  DeltaCallback none;
  claudeCLITurnReader lines(kTurn, none);
  for (std::size_t i = 0; i < kClaudeCLIMaxTurnLines; ++i) {
    ASSERT_TRUE(lines.Read(R"({"type":"system"})")) << i;
  }
  base::Result<std::optional<claudeCLITurnResult>> over = lines.Read(R"({"type":"system"})");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "Claude Code output exceeded safety limits");

  // Exactly the byte bound passes; one byte more fails.
  const std::string line = R"({"type":"system"})";
  claudeCLITurnReader bytes(kTurn, none, 3 * line.size());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bytes.Read(line)) << i;
  over = bytes.Read("1");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "Claude Code output exceeded safety limits");
}

entities::Ref<entities::ModelPriceRate> Rate(std::int64_t nano_per_million) {
  return std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{nano_per_million, 1'000'000});
}

TEST(ClaudeCLICostTest, TokensAtCataloguePricesAndTheListTotal) {
  entities::Model model;
  model.RawModelName = "claude-cli/sonnet";
  model.Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = Rate(1'000'000'000);    // $1 per million
  tier.Output = Rate(10'000'000'000);  // $10 per million
  model.Pricing->TokenTiers.push_back(tier);

  // 1M input, 1M output, 1M cache reads, 2M cache writes of which 1M for an hour.
  const entities::LLMCost cost =
      claudeCLICost(&model, 1'000'000, 1'000'000, 1'000'000, 2'000'000, 1'000'000, 500, 0.75);
  EXPECT_EQ(cost.InputTokens, 4'000'000);
  EXPECT_EQ(cost.CacheCreationInputTokens, 2'000'000);
  EXPECT_FLOAT_EQ(cost.CacheCreationInputCostUSD, 1.25F + 2.0F);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.1F);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 1.0F + 3.25F + 0.1F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 10.0F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.75F);  // the CLI's list price wins
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  std::vector<std::string> skus;
  for (const entities::LLMCostLineItem& item : cost.LineItems) skus.push_back(item.SKU);
  EXPECT_THAT(skus, ElementsAre("model.input", "model.cache_write", "model.cached_input",
                                "model.output", "model.thinking", "claude_code.list_total"));
  const entities::LLMCostLineItem& list = cost.LineItems.back();
  EXPECT_EQ(list.CostNanoUSD, 750'000'000);
  EXPECT_EQ(list.Quantity, 1);
  EXPECT_EQ(list.Unit, "turn");
  EXPECT_EQ(list.BillingModel, "claude-cli/sonnet");
  EXPECT_EQ(cost.LineItems[4].Description, "Thinking tokens (included in output)");
  EXPECT_FALSE(cost.LineItems[4].CostNanoUSD.has_value());

  // No prices and no list figure: nothing priced, the status says so.
  const entities::LLMCost bare = claudeCLICost(nullptr, 10, 5, 0, 0, 0, 0, 0);
  EXPECT_EQ(bare.InputTokens, 10);
  EXPECT_FLOAT_EQ(bare.TotalCostUSD, 0);
  EXPECT_TRUE(bare.LineItems.empty());
  EXPECT_EQ(bare.EstimateStatus, "unavailable");
}

}  // namespace
}  // namespace providers
