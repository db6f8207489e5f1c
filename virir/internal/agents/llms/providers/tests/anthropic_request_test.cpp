#include "virir/internal/agents/llms/providers/anthropic_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "virir/internal/media/resolver.h"
#include "virir/internal/media/tests/media_server.h"

namespace providers {
namespace {

using Json = nlohmann::ordered_json;

entities::ChatMessage Message(std::string role, std::string content,
                              entities::Ref<entities::MultimodalContent> multimodal = nullptr) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(content);
  message.MultimodalContent = std::move(multimodal);
  return message;
}

std::vector<entities::ChatMessage> History(std::size_t count) {
  std::vector<entities::ChatMessage> history;
  for (std::size_t i = 0; i < count; ++i) {
    history.push_back(Message(i % 2 == 0 ? "user" : "virir", "m" + std::to_string(i)));
  }
  return history;
}

entities::Ref<entities::AttachmentPart> Attachment(entities::ContentKind kind, std::string mime,
                                                   std::string inline_bytes = {},
                                                   std::string inline_mime = {}) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = kind;
  attachment->MimeType = std::move(mime);
  if (!inline_bytes.empty() || !inline_mime.empty()) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(inline_bytes.begin(), inline_bytes.end());
    attachment->InlineData->MimeType = std::move(inline_mime);
  }
  return attachment;
}

entities::Ref<entities::MultimodalContent> Content(
    std::vector<entities::Ref<entities::AttachmentPart>> attachments) {
  auto content = std::make_shared<entities::MultimodalContent>();
  for (auto& attachment : attachments) {
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = std::move(attachment);
    content->Parts.push_back(std::move(part));
  }
  return content;
}

entities::LLMPrompt Prompt(std::string text) {
  entities::LLMPrompt prompt;
  prompt.Prompt = std::move(text);
  return prompt;
}

entities::AnthropicModelMetadata Metadata(std::string effort = {}, std::int32_t budget = 0) {
  entities::AnthropicModelMetadata metadata;
  metadata.RawModelName = "claude-test";
  metadata.ReasoningEffort = std::move(effort);
  metadata.ThinkingBudgetTokens = budget;
  metadata.Temperature = 0.7F;
  metadata.TopP = 0.9F;
  return metadata;
}

Json Encoded(const std::vector<entities::ChatMessage>& history, const entities::LLMPrompt& prompt,
             const entities::AnthropicModelMetadata& metadata, std::string_view system,
             media::Resolver* resolver = nullptr) {
  return Json::parse(encodeAnthropicRequest(
      buildAnthropicRequest(base::Context(), history, prompt, metadata, system, resolver)));
}

// Every path in `body` that holds a cache mark.
std::vector<std::string> CacheMarks(const Json& body) {
  std::vector<std::string> marks;
  if (body.contains("system")) {
    for (std::size_t i = 0; i < body["system"].size(); ++i) {
      if (body["system"][i].contains("cache_control"))
        marks.push_back("system/" + std::to_string(i));
    }
  }
  for (std::size_t m = 0; m < body["messages"].size(); ++m) {
    const Json& content = body["messages"][m]["content"];
    for (std::size_t b = 0; b < content.size(); ++b) {
      if (content[b].contains("cache_control")) {
        marks.push_back("messages/" + std::to_string(m) + "/" + std::to_string(b));
      }
    }
  }
  return marks;
}

TEST(AnthropicRequestTest, GoldenBodyWithCachingAndBudget) {
  std::vector<entities::ChatMessage> history = History(4);
  history[3].MultimodalContent =
      Content({Attachment(entities::ContentKind::kImage, "image/jpeg", "\x01\x02\x03")});
  const std::string system(4'501, 's');
  const std::string body = encodeAnthropicRequest(buildAnthropicRequest(
      base::Context(), history, Prompt("next"), Metadata("", 16'000), system, nullptr));

  const std::string expected =
      R"({"model":"claude-test","messages":[)"
      R"({"role":"user","content":[{"type":"text","text":"m0"}]},)"
      R"({"role":"assistant","content":[{"type":"text","text":"m1"}]},)"
      R"({"role":"user","content":[{"type":"text","text":"m2"}]},)"
      R"({"role":"assistant","content":[{"type":"text","text":"m3","cache_control":{"type":"ephemeral"}},)"
      R"({"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"AQID"}}]},)"
      R"({"role":"user","content":[{"type":"text","text":"next"}]}],)"
      R"("system":[{"type":"text","text":")" +
      system +
      R"(","cache_control":{"type":"ephemeral"}}],)"
      R"("max_tokens":24000,"thinking":{"type":"enabled","budget_tokens":16000},"stream":true})";
  EXPECT_EQ(body, expected);
}

TEST(AnthropicRequestTest, CacheMarks) {
  struct Case {
    const char* name;
    std::size_t history;
    std::size_t system_bytes;
    bool disabled;
    std::string last_role;
    std::vector<std::string> marks;
  };
  const std::vector<Case> cases = {
      {"three messages: none, however long the system", 3, 10'000, false, "", {}},
      {"four messages: the last history text", 4, 100, false, "", {"messages/3/0"}},
      {"system of 4,500 bytes is not marked", 4, 4'500, false, "", {"messages/3/0"}},
      {"system of 4,501 bytes is", 4, 4'501, false, "", {"system/0", "messages/3/0"}},
      {"caching disabled", 6, 10'000, true, "", {}},
      {"last history message left out", 4, 10'000, false, "system", {"system/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<entities::ChatMessage> history = History(c.history);
    if (!c.last_role.empty()) history.back().Role = c.last_role;
    entities::LLMPrompt prompt = Prompt("p");
    prompt.DisablePromptCache = c.disabled;
    const Json body = Encoded(history, prompt, Metadata(), std::string(c.system_bytes, 'x'));
    EXPECT_EQ(CacheMarks(body), c.marks);
  }
}

TEST(AnthropicRequestTest, MarkLandsOnTheTextBeforeAttachments) {
  std::vector<entities::ChatMessage> history = History(4);
  history[3].MultimodalContent =
      Content({Attachment(entities::ContentKind::kImage, "image/png", "abc"),
               Attachment(entities::ContentKind::kImage, "", "def")});
  const Json body = Encoded(history, Prompt("p"), Metadata(), "");
  EXPECT_EQ(CacheMarks(body), std::vector<std::string>{"messages/3/0"});
  EXPECT_EQ(body["messages"][3]["content"].size(), 3u);
  EXPECT_FALSE(body.contains("system"));
}

TEST(AnthropicRequestTest, ReasoningOptions) {
  struct Case {
    std::string effort;
    std::int32_t budget;
    std::int64_t max_tokens;
    Json thinking;  // null: absent
    Json output_config;
  };
  const std::vector<Case> cases = {
      {"high",
       10'000,
       64'000,
       {{"type", "adaptive"}, {"display", "summarized"}},
       {{"effort", "high"}}},
      {"", 10'000, 20'000, {{"type", "enabled"}, {"budget_tokens", 10'000}}, nullptr},
      {"", 16'000, 24'000, {{"type", "enabled"}, {"budget_tokens", 16'000}}, nullptr},
      {"", 0, 20'000, nullptr, nullptr},
      {"", -5, 20'000, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effort + "/" + std::to_string(c.budget));
    const Json body = Encoded(History(1), Prompt("p"), Metadata(c.effort, c.budget), "");
    EXPECT_EQ(body["max_tokens"], c.max_tokens);
    EXPECT_EQ(body.contains("thinking") ? body["thinking"] : Json(), c.thinking);
    EXPECT_EQ(body.contains("output_config") ? body["output_config"] : Json(), c.output_config);
    // Sampling settings of the model metadata are never sent.
    EXPECT_FALSE(body.contains("temperature"));
    EXPECT_FALSE(body.contains("top_p"));
    EXPECT_EQ(body["stream"], true);
  }
}

TEST(AnthropicRequestTest, RolesAndPrompt) {
  std::vector<entities::ChatMessage> history = {Message("user", "u"), Message("system", "s"),
                                                Message("virir", "v"), Message("tool", "t")};
  entities::LLMPrompt prompt = Prompt("");
  prompt.MultimodalContent =
      Content({Attachment(entities::ContentKind::kFile, "application/pdf", "%PDF")});
  const Json body = Encoded(history, prompt, Metadata(), "");
  ASSERT_EQ(body["messages"].size(), 3u);
  EXPECT_EQ(body["messages"][0]["role"], "user");
  EXPECT_EQ(body["messages"][1]["role"], "assistant");
  EXPECT_EQ(body["messages"][1]["content"][0]["text"], "v");
  // The prompt comes last; its empty text is still written; it is never marked.
  const Json& last = body["messages"][2];
  EXPECT_EQ(last["role"], "user");
  EXPECT_EQ(last["content"][0], (Json{{"type", "text"}, {"text", ""}}));
  EXPECT_EQ(last["content"][1]["type"], "document");
}

TEST(AnthropicRequestTest, InvalidUtf8IsReplacedNotThrown) {
  const Json body = Encoded({},
                            Prompt("a\xff"
                                   "b"),
                            Metadata(), "");
  EXPECT_EQ(body["messages"][0]["content"][0]["text"],
            "a\xef\xbf\xbd"
            "b");
}

TEST(AnthropicRequestTest, AttachmentBlocks) {
  struct Case {
    const char* name;
    entities::Ref<entities::AttachmentPart> attachment;
    Json block;  // null: skipped
  };
  auto url = Attachment(entities::ContentKind::kImage, "image/webp");
  url->URL = "https://example.test/a.webp";
  auto no_resolver = Attachment(entities::ContentKind::kImage, "image/png");
  no_resolver->MediaID = "m-1";
  const std::vector<Case> cases = {
      {"PDF with an empty inline MIME type",
       Attachment(entities::ContentKind::kFile, "application/pdf", "%PDF", ""),
       {{"type", "document"},
        {"source", {{"type", "base64"}, {"media_type", "application/pdf"}, {"data", "JVBERg=="}}}}},
      {"image without any MIME type",
       Attachment(entities::ContentKind::kImage, "", "abc", ""),
       {{"type", "image"},
        {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", "YWJj"}}}}},
      {"inline MIME type first",
       Attachment(entities::ContentKind::kImage, "image/png", "abc", "image/gif"),
       {{"type", "image"},
        {"source", {{"type", "base64"}, {"media_type", "image/gif"}, {"data", "YWJj"}}}}},
      {"URL", url, {{"type", "image"}, {"source", {{"type", "url"}, {"url", url->URL}}}}},
      {"media id without a resolver", no_resolver, nullptr},
      {"nothing usable", Attachment(entities::ContentKind::kImage, "image/png"), nullptr},
      {"no attachment", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<anthropicContentBlock> block =
        attachmentToAnthropicBlock(base::Context(), c.attachment.get(), nullptr);
    if (c.block.is_null()) {
      EXPECT_FALSE(block.has_value());
      continue;
    }
    ASSERT_TRUE(block.has_value());
    anthropicMessage message{.role = "user", .content = {*block}};
    anthropicRequest request;
    request.messages = {message};
    const Json body = Json::parse(encodeAnthropicRequest(request));
    EXPECT_EQ(body["messages"][0]["content"][0], c.block);
  }
}

TEST(AnthropicRequestTest, MediaIdsThroughTheResolver) {
  media::testing::MediaServer server;
  server.Serve("png-1", "img", "image/webp");
  server.Serve("pdf-1", "%PDF", "application/octet-stream");
  media::Resolver resolver(&server.Service());

  auto image = Attachment(entities::ContentKind::kImage, "image/png");
  image->MediaID = "png-1";
  auto pdf = Attachment(entities::ContentKind::kFile, "application/pdf");
  pdf->MediaID = "pdf-1";
  auto missing = Attachment(entities::ContentKind::kImage, "image/png");
  missing->MediaID = "gone";
  entities::LLMPrompt prompt = Prompt("look");
  prompt.MultimodalContent = Content({image, missing, pdf});

  const Json body = Encoded({}, prompt, Metadata(), "", &resolver);
  const Json& content = body["messages"][0]["content"];
  ASSERT_EQ(content.size(), 3u) << content.dump();
  EXPECT_EQ(content[1]["source"],
            (Json{{"type", "base64"}, {"media_type", "image/webp"}, {"data", "aW1n"}}));
  EXPECT_EQ(content[2]["type"], "document");
  EXPECT_EQ(content[2]["source"]["media_type"], "application/pdf");
}

}  // namespace
}  // namespace providers
