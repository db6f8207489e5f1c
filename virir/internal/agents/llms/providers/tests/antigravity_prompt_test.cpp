#include "virir/internal/agents/llms/providers/antigravity_prompt.h"

#include <gtest/gtest.h>

#include <limits>

#include "virir/internal/agents/llms/providers/antigravity_launch.h"

namespace providers {
namespace {

using nlohmann::json;

entities::Ref<entities::ContentPart> Image(std::string bytes, std::string inline_type,
                                           std::string attachment_type = "") {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = entities::ContentKind::kImage;
  attachment->MimeType = std::move(attachment_type);
  if (!bytes.empty() || !inline_type.empty()) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(bytes.begin(), bytes.end());
    attachment->InlineData->MimeType = std::move(inline_type);
  }
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::move(attachment);
  return part;
}

TEST(AntigravityInputTest, TextThenImages) {
  entities::MultimodalContent content;
  content.Parts.push_back(Image("png!", "image/png"));
  auto file = Image("%PDF", "application/pdf");
  file->Attachment->Kind = entities::ContentKind::kFile;
  content.Parts.push_back(file);                           // not an image: left out
  content.Parts.push_back(Image("gif", "", "image/gif"));  // the attachment's type
  base::Result<json> blocks = antigravityInput(base::Context(), "Look", &content, nullptr);
  ASSERT_TRUE(blocks) << blocks.error().message();
  EXPECT_EQ(*blocks, json::parse(R"([{"type":"text","text":"Look"},
      {"type":"image","mimeType":"image/png","data":"cG5nIQ=="},
      {"type":"image","mimeType":"image/gif","data":"Z2lm"}])"));
  EXPECT_EQ(*antigravityInput(base::Context(), " \n\t", nullptr, nullptr), json::array());
}

TEST(AntigravityInputTest, ImageErrors) {
  struct Case {
    entities::Ref<entities::ContentPart> part;
    std::string error;
  } cases[] = {
      {Image("", ""), "Antigravity requires uploaded or inline images"},
      {Image("", "image/png"), "Antigravity image must be between 1 byte and 20 MiB"},
      {Image(std::string(kAntigravityMaxImageBytes + 1, 'x'), "image/png"),
       "Antigravity image must be between 1 byte and 20 MiB"},
      {Image("bmp", "image/bmp"), "unsupported Antigravity image type \"image/bmp\""},
  };
  for (const Case& c : cases) {
    entities::MultimodalContent content;
    content.Parts.push_back(c.part);
    base::Result<json> blocks = antigravityInput(base::Context(), "x", &content, nullptr);
    ASSERT_FALSE(blocks) << c.error;
    EXPECT_EQ(blocks.error().message(), c.error);
  }
}

TEST(AntigravityDeclineTest, AnswersEveryRequest) {
  struct Case {
    std::string method;
    std::string params;
    std::string answer;
  } cases[] = {
      {"elicitation/create", R"({"message":"?"})",
       R"({"jsonrpc":"2.0","id":7,"result":{"action":"decline"}})"},
      {"session/request_permission",
       R"({"options":[{"optionId":"yes","kind":"allow_once"},{"optionId":"never","kind":"reject_always"},
                      {"optionId":"no","kind":"reject_once"},{"optionId":"no2","kind":"reject_once"}]})",
       R"({"jsonrpc":"2.0","id":7,"result":{"outcome":{"outcome":"selected","optionId":"no"}}})"},
      {"session/request_permission",
       R"({"options":[{"optionId":"yes","kind":"allow_once"},{"optionId":"never","kind":"reject_always"}]})",
       R"({"jsonrpc":"2.0","id":7,"result":{"outcome":{"outcome":"cancelled"}}})"},
      {"session/request_permission", R"("garbled")",
       R"({"jsonrpc":"2.0","id":7,"result":{"outcome":{"outcome":"cancelled"}}})"},
      {"terminal/create", "{}",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Direri workflows don't run Antigravity tools"}})"},
  };
  for (const Case& c : cases) {
    acp::Message request;
    request.ID = "7";
    request.Method = c.method;
    request.Params = c.params;
    EXPECT_EQ(acp::EncodeMessage(antigravityDecline(request)), c.answer) << c.method;
  }
}

TEST(AntigravityLinesTest, UpdatesAndAnswers) {
  std::optional<antigravityUpdate> chunk = parseAntigravityUpdate(
      R"({"sessionId":"s","update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"Hi"}}})");
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->sessionId, "s");
  EXPECT_EQ(chunk->sessionUpdate, "agent_message_chunk");
  EXPECT_EQ(chunk->contentText, "Hi");

  // A tool call's content is a list; the rest of the update still counts.
  std::optional<antigravityUpdate> search = parseAntigravityUpdate(
      R"({"sessionId":"s","update":{"sessionUpdate":"tool_call","toolCallId":"t","name":"search_web",
          "status":"completed","rawInput":{"query":"tides"},"content":[{"type":"content"}]}})");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->query, "tides");
  EXPECT_EQ(search->status, "completed");
  EXPECT_EQ(search->contentText, "");

  for (std::string_view bad : {"[]", R"({"sessionId":"s"})", R"({"update":"x"})", "nope"}) {
    EXPECT_FALSE(parseAntigravityUpdate(bad)) << bad;
  }

  base::Result<antigravityPromptResult> answer = parseAntigravityPromptResult(
      R"({"stopReason":"end_turn","usage":{"inputTokens":18446744073709551615,"cachedReadTokens":-4,
          "outputTokens":2.5,"thoughtTokens":9}})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->stopReason, "end_turn");
  EXPECT_EQ(answer->usage.inputTokens, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(answer->usage.cachedReadTokens, 0);
  EXPECT_EQ(answer->usage.outputTokens, 0);
  EXPECT_EQ(answer->usage.thoughtTokens, 9);
  antigravityUsage sum = answer->usage;
  sum += answer->usage;
  EXPECT_EQ(sum.inputTokens, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(sum.thoughtTokens, 18);
  EXPECT_FALSE(parseAntigravityPromptResult("null"));
}

}  // namespace
}  // namespace providers
