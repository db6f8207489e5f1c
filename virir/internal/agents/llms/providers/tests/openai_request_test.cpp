#include "virir/internal/agents/llms/providers/openai_request.h"

#include <gtest/gtest.h>

namespace providers {
namespace {

entities::Ref<entities::AttachmentPart> Attachment(entities::ContentKind kind, std::string mime,
                                                   std::string bytes, std::string url = "",
                                                   std::string filename = "") {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = kind;
  attachment->MimeType = std::move(mime);
  attachment->URL = std::move(url);
  attachment->Filename = std::move(filename);
  if (!bytes.empty()) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(bytes.begin(), bytes.end());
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

entities::ChatMessage Message(std::string role, std::string text) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  return message;
}

TEST(OpenAIRequestTest, GoldenWithHistoryAttachmentsReasoningAndTools) {
  entities::OpenAIModelMetadata metadata;
  metadata.RawModelName = "gpt-5.6";
  metadata.ReasoningEffort = "High";
  metadata.Verbosity = "low";
  metadata.UseWebSearch = true;
  metadata.UseImageGeneration = true;
  metadata.ImageGenerationQuality = "high";
  metadata.ImageGenerationOutputFormat = "webp";

  std::vector<entities::ChatMessage> history;
  history.push_back(Message("user", "look"));
  history.back().MultimodalContent = Content({
      Attachment(entities::ContentKind::kImage, "image/jpeg", "img"),
      Attachment(entities::ContentKind::kFile, "application/pdf", "pdf", "", "  "),
      Attachment(entities::ContentKind::kFile, "application/pdf", "", "https://x.org/a.pdf"),
      Attachment(entities::ContentKind::kImage, "", "", ""),  // nothing usable: left out
  });
  history.push_back(Message("virir", "made an image"));
  history.back().OpenAIModel = "gpt-5.6";
  history.back().OpenAIOutputItems = {
      R"({"type":"image_generation_call","id":"ig_1","result":"direri-media://m1"})",
      R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"done"}]})"};
  history.push_back(Message("virir", "older answer"));
  history.back().OpenAIModel = "gpt-5";
  history.back().OpenAIOutputItems = {R"({"type":"message"})"};
  history.push_back(Message("system", "left out"));

  entities::LLMPrompt prompt;
  prompt.Prompt = "and now?";

  std::vector<std::string> materialized;
  auto request = buildOpenAIRequest(
      base::Context(),
      {.system_text = "be brief", .history = &history, .prompt = &prompt, .metadata = &metadata},
      nullptr, [&](std::string_view item) -> base::Result<std::string> {
        materialized.emplace_back(item);
        if (item.find("direri-media://") == std::string_view::npos) return std::string(item);
        return std::string(
            R"({"id":"ig_1","result":"aW1n","status":"completed","type":"image_generation_call"})");
      });
  ASSERT_TRUE(request) << request.error().message();
  EXPECT_EQ(materialized.size(), 2u);
  EXPECT_EQ(request->dump(1),
            R"({
 "include": [
  "reasoning.encrypted_content",
  "web_search_call.action.sources"
 ],
 "input": [
  {
   "content": "be brief",
   "role": "developer",
   "type": "message"
  },
  {
   "content": [
    {
     "text": "look",
     "type": "input_text"
    },
    {
     "detail": "auto",
     "image_url": "data:image/jpeg;base64,aW1n",
     "type": "input_image"
    },
    {
     "file_data": "data:application/pdf;base64,cGRm",
     "filename": "attachment.pdf",
     "type": "input_file"
    },
    {
     "file_url": "https://x.org/a.pdf",
     "type": "input_file"
    }
   ],
   "role": "user",
   "type": "message"
  },
  {
   "id": "ig_1",
   "result": "aW1n",
   "status": "completed",
   "type": "image_generation_call"
  },
  {
   "content": [
    {
     "text": "done",
     "type": "output_text"
    }
   ],
   "role": "assistant",
   "type": "message"
  },
  {
   "content": "older answer",
   "role": "assistant",
   "type": "message"
  },
  {
   "content": "and now?",
   "role": "user",
   "type": "message"
  }
 ],
 "model": "gpt-5.6",
 "reasoning": {
  "context": "all_turns",
  "effort": "high",
  "summary": "auto"
 },
 "store": false,
 "text": {
  "verbosity": "low"
 },
 "tools": [
  {
   "type": "web_search"
  },
  {
   "action": "auto",
   "background": "auto",
   "output_format": "webp",
   "partial_images": 0,
   "quality": "high",
   "size": "auto",
   "type": "image_generation"
  }
 ]
})");
}

TEST(OpenAIRequestTest, PlainRequestAndItsRefusals) {
  entities::OpenAIModelMetadata metadata;
  metadata.RawModelName = "gpt-5";
  metadata.ReasoningEffort = "extreme";
  metadata.Verbosity = "Low";
  entities::LLMPrompt prompt;
  prompt.Prompt = "hi";
  const openAIRequestInput input{
      .system_text = "", .history = nullptr, .prompt = &prompt, .metadata = &metadata};
  auto request = buildOpenAIRequest(base::Context(), input, nullptr, nullptr);
  ASSERT_TRUE(request) << request.error().message();
  EXPECT_EQ(request->dump(),
            R"({"include":["reasoning.encrypted_content"],"input":[{"content":"hi","role":"user",)"
            R"("type":"message"}],"model":"gpt-5","store":false})");

  metadata.Verbosity = " low";
  metadata.UseImageGeneration = true;
  metadata.ImageGenerationBackground = "transparent";
  metadata.ImageGenerationOutputFormat = "jpeg";
  request = buildOpenAIRequest(base::Context(), input, nullptr, nullptr);
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(),
            "transparent OpenAI image backgrounds require png or webp output format");

  metadata.UseImageGeneration = false;
  std::vector<entities::ChatMessage> history{Message("virir", "x")};
  history[0].OpenAIModel = "gpt-5";
  history[0].OpenAIOutputItems = {"{"};
  const openAIRequestInput replay{
      .system_text = "", .history = &history, .prompt = &prompt, .metadata = &metadata};
  request = buildOpenAIRequest(base::Context(), replay, nullptr,
                               [](std::string_view) -> base::Result<std::string> {
                                 return base::Fail("invalid OpenAI response output item");
                               });
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(),
            "materialize OpenAI response output item: invalid OpenAI response output item");
}

}  // namespace
}  // namespace providers
