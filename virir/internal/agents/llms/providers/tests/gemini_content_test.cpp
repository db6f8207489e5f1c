#include "virir/internal/agents/llms/providers/gemini_content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "virir/internal/agents/llms/providers/gemini_cloudcode.h"
#include "virir/internal/agents/llms/providers/gemini_images.h"
#include "virir/internal/agents/llms/providers/gemini_request.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"
#include "virir/internal/media/resolver.h"

namespace providers {
namespace {

entities::Ref<entities::AttachmentPart> Attachment(
    std::string url, std::string inline_bytes, std::string inline_type, std::string media_id,
    std::string type, entities::ContentKind kind = entities::ContentKind::kImage) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->URL = std::move(url);
  if (!inline_bytes.empty() || !inline_type.empty()) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(inline_bytes.begin(), inline_bytes.end());
    attachment->InlineData->MimeType = std::move(inline_type);
  }
  attachment->MediaID = std::move(media_id);
  attachment->MimeType = std::move(type);
  attachment->Kind = kind;
  return attachment;
}

entities::ChatMessage Message(
    std::string role, std::string text,
    std::vector<entities::Ref<entities::AttachmentPart>> attachments = {}) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  if (!attachments.empty()) {
    message.MultimodalContent = std::make_shared<entities::MultimodalContent>();
    for (auto& attachment : attachments) {
      auto part = std::make_shared<entities::ContentPart>();
      part->Attachment = std::move(attachment);
      message.MultimodalContent->Parts.push_back(std::move(part));
    }
  }
  return message;
}

TEST(GeminiContentTest, AttachmentsBecomeInlineOrFileParts) {
  struct Case {
    const char* name;
    entities::Ref<entities::AttachmentPart> attachment;
    bool with_resolver;
    std::string json;  // of the part; empty: no part
  };
  const std::vector<Case> cases = {
      {"absent", nullptr, false, ""},
      {"inline bytes, their type",
       Attachment("https://x/a.png", "AB", "image/gif", "m1", "image/jpeg"), false,
       R"({"inlineData":{"data":"QUI=","mimeType":"image/gif"}})"},
      {"inline bytes, attachment's type", Attachment("", "AB", "", "", "image/jpeg"), false,
       R"({"inlineData":{"data":"QUI=","mimeType":"image/jpeg"}})"},
      {"inline bytes, no type", Attachment("", "AB", "", "", ""), false,
       R"({"inlineData":{"data":"QUI=","mimeType":"image/png"}})"},
      {"PDF by its inline type",
       Attachment("", "%PDF", " Application/PDF ", "", "image/png", entities::ContentKind::kFile),
       false, R"({"inlineData":{"data":"JVBERg==","mimeType":"application/pdf"}})"},
      {"empty inline bytes fall to the URL",
       Attachment("https://x/a", "", "image/gif", "", "image/webp"), false,
       R"({"fileData":{"fileUri":"https://x/a","mimeType":"image/webp"}})"},
      {"URL without a type", Attachment("https://x/a", "", "", "", ""), false,
       R"({"fileData":{"fileUri":"https://x/a","mimeType":"image/png"}})"},
      {"media id, no resolver", Attachment("", "", "", "m1", "image/png"), false, ""},
      {"media id, resolution fails", Attachment("", "", "", "m1", "image/png"), true, ""},
      {"nothing to send", Attachment("", "", "", "", "image/png"), true, ""},
  };
  media::Resolver failing(nullptr);  // no media service: every resolution fails
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<GeminiPart> part = attachmentToGeminiPart(
        base::Context(), c.attachment.get(), c.with_resolver ? &failing : nullptr);
    if (c.json.empty()) {
      EXPECT_FALSE(part);
    } else {
      ASSERT_TRUE(part);
      EXPECT_EQ(geminiPartJSON(*part).dump(), c.json);
    }
  }
}

TEST(GeminiContentTest, HistoryKeepsRolesAndLeavesOutTheModelsOwnImages) {
  const std::vector<entities::ChatMessage> messages = {
      Message("user", "look", {Attachment("https://x/cat.jpg", "", "", "", "image/jpeg")}),
      Message("virir", "here it is", {Attachment("", "PNG", "image/png", "", "")}),
      Message("system", "dropped"),
      Message("virir", "", {Attachment("", "PNG", "image/png", "", "")}),  // nothing left
      Message("user", "", {Attachment("", "", "", "", "", entities::ContentKind::kAudio)}),
      Message("virir", "plain"),
  };
  const std::vector<GeminiContent> contents =
      convertMessagesToGemini(base::Context(), messages, nullptr);
  EXPECT_EQ(
      geminiContentsJSON(contents).dump(),
      R"([{"parts":[{"text":"look"},{"fileData":{"fileUri":"https://x/cat.jpg","mimeType":"image/jpeg"}}],"role":"user"},)"
      R"({"parts":[{"text":"here it is"}],"role":"model"},)"
      R"({"parts":[{"text":"plain"}],"role":"model"}])");
  EXPECT_EQ(geminiContentsDebugSummary(contents),
            R"([0:user{0:text(len=4),1:file_data(mime="image/jpeg" uri_set=true)} )"
            R"(1:model{0:text(len=10)} 2:model{0:text(len=5)}])");
  EXPECT_EQ(geminiContentsDebugSummary({}), "[]");

  // An empty role reads as "user" for a text-only message.
  const std::optional<GeminiContent> content =
      chatMessageToGeminiContent(base::Context(), "", nullptr, Message("x", "hi"));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->Role, "user");

  entities::LLMPrompt prompt;
  prompt.MultimodalContent = Message("user", "",
                                     {Attachment("", "GIF", "image/gif", "", ""),
                                      Attachment("", "", "", "m9", "image/png")})
                                 .MultimodalContent;
  const std::vector<GeminiPart> parts = geminiPromptParts(base::Context(), prompt, nullptr);
  EXPECT_EQ(geminiPartsDebugSummary(parts), R"([0:empty,1:inline_data(mime="image/gif" bytes=3)])");
  EXPECT_EQ(geminiPartsDebugSummary({}), "[parts=0]");
  const GeminiPart* none[] = {nullptr};
  EXPECT_EQ(geminiPartPtrsDebugSummary(none), "0:nil");
}

TEST(GeminiContentTest, ApiChunksDecodeOrFail) {
  base::Result<GeminiChunk> chunk = decodeGeminiChunk(
      R"({"candidates":[{"content":{"role":"model","parts":[{"text":"a","thought":true},)"
      R"({"inlineData":{"mimeType":"image/png","data":"QUI="}}]},"finishReason":"STOP"}],)"
      R"("usageMetadata":{"promptTokenCount":7,"candidatesTokenCount":2,"thoughtsTokenCount":1,)"
      R"("cachedContentTokenCount":3},"promptFeedback":{"blockReason":"SAFETY","safetyRatings":[{},{}]}})");
  ASSERT_TRUE(chunk) << chunk.error().message();
  ASSERT_EQ(chunk->Candidates.size(), 1u);
  ASSERT_TRUE(chunk->Candidates[0].Content);
  const std::vector<GeminiPart>& parts = chunk->Candidates[0].Content->Parts;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].Thought);
  ASSERT_TRUE(parts[1].InlineData);
  EXPECT_EQ(parts[1].InlineData->Data, "AB");
  EXPECT_EQ(chunk->Candidates[0].FinishReason, "STOP");
  ASSERT_TRUE(chunk->UsageMetadata);
  EXPECT_EQ(chunk->UsageMetadata->CachedContentTokenCount, 3);
  ASSERT_TRUE(chunk->PromptFeedback);
  EXPECT_EQ(chunk->PromptFeedback->SafetyRatings, 2u);

  const struct {
    std::string data;
    std::string error;
  } failures[] = {
      {R"({"error":{"code":429,"message":"Resource exhausted","status":"RESOURCE_EXHAUSTED"}})",
       "Gemini stream error (RESOURCE_EXHAUSTED 429): Resource exhausted"},
      {"{oops", "decode Gemini stream chunk: not valid JSON"},
      {"[1]", "decode Gemini stream chunk: not a JSON object"},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"*"}}]}}]})",
       "decode Gemini stream chunk: illegal base64 data at input byte 0"},
      {std::string(200, '[') + std::string(200, ']'),
       "decode Gemini stream chunk: nested deeper than 128 levels"},
  };
  for (const auto& failure : failures) {
    const base::Result<GeminiChunk> decoded = decodeGeminiChunk(failure.data);
    ASSERT_FALSE(decoded) << failure.data;
    EXPECT_EQ(decoded.error().message(), failure.error);
  }
}

TEST(GeminiContentTest, CloudCodeLinesInOrder) {
  std::vector<std::string> deltas;
  const DeltaCallback on_delta = [&](const StreamDelta& delta) {
    deltas.push_back((delta.Type == StreamDeltaType::Thinking ? "thinking:" : "text:") +
                     delta.Text);
  };
  const std::string body =
      "data: {\"response\":{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"plan\","
      "\"thought\":true},{\"text\":\"A\"}]}}]}}\r\n\r\n"
      "data: [DONE]\n\n"
      // A list of two chunks, the second with its candidates at the top level.
      "data: [{\"response\":{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"B\"}]}}]}},"
      "{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"C\"}]},\"finishReason\":\"STOP\"}]}]"
      "\n\n"
      "data: {broken\n\n"
      "data: [1, 2]\n\n"
      "event: ignored\n: comment\ndata:\n\n"
      "data: {\"response\":{\"usageMetadata\":{\"promptTokenCount\":9,\"candidatesTokenCount\":"
      "3,\"thoughtsTokenCount\":2,\"cachedContentTokenCount\":4}}}\n\n";
  std::string_view rest = body;
  GeminiStreamState state;
  base::Result<void> read = readGeminiCloudCodeStream(
      [&rest](std::span<char> buffer) -> base::Result<std::size_t> {
        const std::size_t n = std::min<std::size_t>({buffer.size(), rest.size(), 5});
        std::copy_n(rest.data(), n, buffer.data());
        rest.remove_prefix(n);
        return n;
      },
      state, "c1", on_delta);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(deltas, (std::vector<std::string>{"thinking:plan", "text:A", "text:B", "text:C"}));
  EXPECT_EQ(state.Text, "ABC");
  EXPECT_EQ(state.Chunks, 4);
  EXPECT_EQ(state.EmptyChunks, 1);
  EXPECT_EQ(state.FinishReason, "STOP");
  EXPECT_EQ(state.PromptTokens, 9);
  EXPECT_EQ(state.OutputTokens, 5);
  EXPECT_EQ(state.CachedTokens, 4);
}

TEST(GeminiContentTest, CloudCodeLineOfFourMebibytesPassesOneMoreFails) {
  for (const std::size_t extra : {0, 1}) {
    // The data after "data: " (blank, so nothing is decoded).
    const std::string body = "data: " + std::string(kCloudCodeMaxLine + extra, ' ') + "\n\n";
    std::string_view rest = body;
    GeminiStreamState state;
    const base::Result<void> read = readGeminiCloudCodeStream(
        [&rest](std::span<char> buffer) -> base::Result<std::size_t> {
          const std::size_t n = std::min(buffer.size(), rest.size());
          std::copy_n(rest.data(), n, buffer.data());
          rest.remove_prefix(n);
          return n;
        },
        state, "c1", nullptr);
    if (extra == 0) {
      EXPECT_TRUE(read);
    } else {
      ASSERT_FALSE(read);
      EXPECT_TRUE(read.error().Is(kEventLineTooLong));
    }
  }
}

TEST(GeminiContentTest, ImageNamesAndReplies) {
  const std::pair<const char*, const char*> extensions[] = {
      {"image/gif", ".gif"}, {"image/jpg", ".jpg"},   {"IMAGE/JPEG", ".jpg"},
      {"image/png", ".png"}, {"image/webp", ".webp"}, {"image/heic", ".bin"},
      {"", ".bin"},
  };
  for (const auto& [type, extension] : extensions) EXPECT_EQ(geminiImageExtension(type), extension);
  EXPECT_EQ(geminiMediaIDResponse({"m1"}), "media_id: m1");
  EXPECT_EQ(geminiMediaIDResponse({"m1", "m2"}), "media_ids:\n- m1\n- m2");
  EXPECT_EQ(geminiMediaIDResponse({}), "media_ids:");
}

TEST(GeminiContentTest, TurnCostReadsCachedTokensAtTheCachedPrice) {
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = "gemini-test";
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{1'000'000'000, 1'000'000});  // $1 / M
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{4'000'000'000, 1'000'000});  // $4 / M
  model->Pricing->TokenTiers.push_back(tier);

  // 1,000 in of which 400 cached at a quarter of the input price; 500 out.
  const entities::LLMCost cost = geminiTurnCost(1'000, 500, 400, model.get(), {});
  EXPECT_EQ(cost.InputTokens, 1'000);
  EXPECT_EQ(cost.CacheReadInputTokens, 400);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.0001F);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.0006F + 0.0001F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.002F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.0027F);
  ASSERT_EQ(cost.LineItems.size(), 3u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].Quantity, 600);
  EXPECT_EQ(cost.LineItems[1].SKU, "model.cached_input");
  EXPECT_EQ(cost.LineItems[2].BillingModel, "gemini-test");
  EXPECT_EQ(cost.EstimateStatus, "estimated");

  const entities::LLMCost negative = geminiTurnCost(100, 0, -5, model.get(), {});
  EXPECT_EQ(negative.CacheReadInputTokens, 0);
  EXPECT_FLOAT_EQ(negative.InputCostUSD, 0.0001F);

  EXPECT_EQ(geminiNumber(0.7F).dump(), "0.7");
  EXPECT_EQ(geminiThinkingConfig("high").dump(),
            R"({"includeThoughts":true,"thinkingLevel":"HIGH"})");
}

}  // namespace
}  // namespace providers
