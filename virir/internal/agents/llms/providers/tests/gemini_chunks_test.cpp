#include "virir/internal/agents/llms/providers/gemini_chunks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace providers {
namespace {

using namespace std::chrono_literals;

// The deltas a request streamed, as "text:..." and "thinking:...".
struct Deltas {
  std::vector<std::string> seen;
  DeltaCallback callback() {
    return [this](const StreamDelta& delta) {
      seen.push_back((delta.Type == StreamDeltaType::Thinking ? "thinking:" : "text:") +
                     delta.Text);
    };
  }
};

GeminiPart Text(std::string text, bool thought = false) {
  return GeminiPart{.Text = std::move(text),
                    .Thought = thought,
                    .InlineData = std::nullopt,
                    .FileData = std::nullopt};
}

GeminiPart Inline(std::string type, std::string data) {
  return GeminiPart{
      .Text = "",
      .Thought = false,
      .InlineData = GeminiInlineData{.MIMEType = std::move(type), .Data = std::move(data)},
      .FileData = std::nullopt};
}

GeminiCandidate Candidate(std::vector<GeminiPart> parts, std::string finish = "") {
  return GeminiCandidate{.Content = GeminiContent{.Parts = std::move(parts), .Role = ""},
                         .FinishReason = std::move(finish)};
}

GeminiChunk Chunk(std::vector<GeminiCandidate> candidates) {
  return GeminiChunk{.Candidates = std::move(candidates),
                     .UsageMetadata = std::nullopt,
                     .PromptFeedback = std::nullopt};
}

GeminiStreamRequest Request(Deltas& deltas, bool image_generation = false) {
  GeminiStreamRequest request;
  request.ConversationID = "conv-1";
  request.Model = "gemini-3-pro";
  request.ImageGeneration = image_generation;
  request.HistorySummary = "2 contents";
  request.PromptParts = "text";
  request.OnDelta = deltas.callback();
  return request;
}

TEST(GeminiChunkTest, StreamsTheFirstCandidateAndTakesOverUsage) {
  Deltas deltas;
  const GeminiStreamRequest request = Request(deltas);
  GeminiStreamState state;
  testing::internal::CaptureStdout();

  GeminiChunk first = Chunk({Candidate({Text("plan", true), Text("Hello")}),
                             Candidate({Text("other candidate")}, "OTHER")});
  first.UsageMetadata = GeminiUsageMetadata{.PromptTokenCount = 10,
                                            .CandidatesTokenCount = 2,
                                            .ThoughtsTokenCount = 3,
                                            .CachedContentTokenCount = 4};
  EXPECT_TRUE(HandleGeminiChunk(request, state, first));
  GeminiChunk second = Chunk({Candidate({Text(" world"), Text("")}, "STOP")});
  second.UsageMetadata = GeminiUsageMetadata{.PromptTokenCount = 11,
                                             .CandidatesTokenCount = 5,
                                             .ThoughtsTokenCount = 3,
                                             .CachedContentTokenCount = 0};
  EXPECT_TRUE(HandleGeminiChunk(request, state, second));
  EXPECT_TRUE(HandleGeminiChunk(request, state, Chunk({Candidate({Text("!")})})));
  // No candidate, or one without content: an empty chunk.
  EXPECT_TRUE(HandleGeminiChunk(request, state, Chunk({})));
  EXPECT_TRUE(HandleGeminiChunk(
      request, state, Chunk({GeminiCandidate{.Content = std::nullopt, .FinishReason = "SAFETY"}})));

  EXPECT_EQ(deltas.seen,
            (std::vector<std::string>{"thinking:plan", "text:Hello", "text: world", "text:!"}));
  EXPECT_EQ(state.Text, "Hello world!");
  EXPECT_EQ(state.Thinking, "plan");
  EXPECT_EQ(state.Chunks, 5);
  EXPECT_EQ(state.EmptyChunks, 2);
  EXPECT_EQ(state.FinishReason, "STOP");
  EXPECT_EQ(state.PromptTokens, 11);
  EXPECT_EQ(state.OutputTokens, 8);
  EXPECT_EQ(state.CachedTokens, 0);
  // Model content never goes to standard output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GeminiChunkTest, ImageGenerationGathersTextAndImagesWithoutStreamingText) {
  Deltas deltas;
  GeminiStreamState state;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HandleGeminiChunk(
      Request(deltas, true), state,
      Chunk(
          {Candidate({Text("thinking about it", true), Text("Here it is"), Inline("", "png-bytes"),
                      Inline("image/jpeg", "jpeg-bytes"), Inline("audio/wav", "wav-bytes")})})));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(deltas.seen, std::vector<std::string>{"thinking:thinking about it"});
  EXPECT_EQ(state.Text, "Here it is");
  ASSERT_EQ(state.Images.size(), 2u);
  EXPECT_EQ(state.Images[0].MIMEType, "image/png");
  EXPECT_EQ(state.Images[0].Data, "png-bytes");
  EXPECT_EQ(state.Images[1].MIMEType, "image/jpeg");
  EXPECT_NE(log.find("[gemini] skipping non-image inline data: conversation_id=conv-1 chunk=1 "
                     "mime_type=\"audio/wav\" bytes=9"),
            std::string::npos)
      << log;

  // Without image generation, inline data without a media type is no image.
  Deltas plain_deltas;
  GeminiStreamState plain;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(
      HandleGeminiChunk(Request(plain_deltas), plain, Chunk({Candidate({Inline("", "x")})})));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mime_type=\"\" bytes=1"),
            std::string::npos);
  EXPECT_TRUE(plain.Images.empty());
}

TEST(GeminiChunkTest, AStreamErrorIsLoggedKeptAndStopsTheStream) {
  Deltas deltas;
  auto clock = std::make_shared<base::ScaledClock>(1.0);
  GeminiStreamRequest request = Request(deltas);
  request.Clock = clock.get();
  request.Opened = clock->Now() - 90s;
  GeminiStreamState state;
  EXPECT_TRUE(HandleGeminiChunk(request, state, Chunk({Candidate({Text("secret answer")})})));

  GeminiChunk feedback = Chunk({});
  feedback.PromptFeedback = GeminiPromptFeedback{
      .BlockReason = "SAFETY", .BlockReasonMessage = "blocked\nline", .SafetyRatings = 3};
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HandleGeminiChunk(request, state, feedback));
  EXPECT_FALSE(
      HandleGeminiChunk(request, state, base::Result<GeminiChunk>(base::Fail("stream reset"))));
  const std::string log = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(state.Err);
  EXPECT_EQ(state.Err->message(), "stream reset");
  EXPECT_EQ(state.Chunks, 2);
  EXPECT_NE(log.find("[gemini] prompt feedback: conversation_id=conv-1 chunk=2 block_reason=SAFETY "
                     "block_message=\"blocked\\nline\" safety_ratings=3"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[gemini] stream error: conversation_id=conv-1 chunks=2 elapsed=1m30"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("model=gemini-3-pro image_generation=false history_summary=2 contents "
                     "prompt_parts=text err=stream reset"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret answer"), std::string::npos);
}

TEST(GeminiCloudCodeChunkTest, ReadsResponseOrTopLevelFields) {
  Deltas deltas;
  GeminiStreamState state;
  testing::internal::CaptureStdout();
  // The response's fields first.
  HandleGeminiCloudCodeChunk(state, nlohmann::json::parse(R"({"response": {
      "candidates": [{"content": {"parts": [{"text": "hmm", "thought": true}, {"text": ""},
                                            {"text": "Hi"}]}, "finishReason": ""},
                     {"content": {"parts": [{"text": "second"}]}}],
      "usageMetadata": {"promptTokenCount": 5, "candidatesTokenCount": 1, "thoughtsTokenCount": 2,
                        "cachedContentTokenCount": 3}},
      "candidates": [{"content": {"parts": [{"text": "top"}]}}]})"),
                             deltas.callback());
  // No candidates in the response: the top level's; no usage in it: the top level's.
  HandleGeminiCloudCodeChunk(state, nlohmann::json::parse(R"({"response": {"candidates": []},
      "candidates": [{"content": {"parts": [{"text": " there"}]}, "finishReason": "STOP"}],
      "usageMetadata": {"promptTokenCount": 6, "candidatesTokenCount": 4}})"),
                             deltas.callback());
  EXPECT_EQ(deltas.seen, (std::vector<std::string>{"thinking:hmm", "text:Hi", "text: there"}));
  EXPECT_EQ(state.Text, "Hi there");
  EXPECT_EQ(state.Thinking, "hmm");
  EXPECT_EQ(state.FinishReason, "STOP");
  EXPECT_EQ(state.PromptTokens, 6);
  EXPECT_EQ(state.OutputTokens, 4);
  EXPECT_EQ(state.CachedTokens, 0);
  EXPECT_EQ(state.Chunks, 2);
  EXPECT_EQ(state.EmptyChunks, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(GeminiCloudCodeChunkTest, OddShapesCountAsEmpty) {
  const char* chunks[] = {
      R"({})",
      R"([])",
      R"("text")",
      R"({"response": []})",
      R"({"response": {"candidates": [{}]}})",
      R"({"response": {"candidates": [1]}})",
      R"({"candidates": {"content": {}}})",
      R"({"candidates": [{"content": "text"}]})",
  };
  GeminiStreamState state;
  for (const char* chunk : chunks) {
    HandleGeminiCloudCodeChunk(state, nlohmann::json::parse(chunk), nullptr);
  }
  EXPECT_EQ(state.Chunks, 8);
  EXPECT_EQ(state.EmptyChunks, 8);

  // Wrong types inside a candidate are skipped; counts that are not whole 64-bit numbers are 0.
  Deltas deltas;
  GeminiStreamState odd;
  HandleGeminiCloudCodeChunk(odd, nlohmann::json::parse(R"({"response": {
      "candidates": [{"content": {"parts": [{"text": 7}, "x", {"text": "ok", "thought": "yes"}]},
                      "finishReason": 3}],
      "usageMetadata": {"promptTokenCount": 1e30, "candidatesTokenCount": 18446744073709551615,
                        "thoughtsTokenCount": "2", "cachedContentTokenCount": 9}}})"),
                             deltas.callback());
  EXPECT_EQ(deltas.seen, std::vector<std::string>{"text:ok"});
  EXPECT_EQ(odd.FinishReason, "");
  EXPECT_EQ(odd.PromptTokens, 0);
  EXPECT_EQ(odd.OutputTokens, 0);
  EXPECT_EQ(odd.CachedTokens, 9);
}

TEST(GeminiModelCollectorTest, StopsAtAListingError) {
  std::vector<GeminiModel> models;
  std::optional<base::Error> error;
  EXPECT_TRUE(CollectGeminiModel(GeminiModel{.Name = "models/gemini-3-pro",
                                             .DisplayName = "Gemini 3 Pro",
                                             .Description = "",
                                             .InputTokenLimit = 1048576,
                                             .OutputTokenLimit = 65536,
                                             .SupportedActions = {"generateContent"}},
                                 models, error));
  EXPECT_FALSE(CollectGeminiModel(base::Result<GeminiModel>(base::Fail("page token expired")),
                                  models, error));
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].DisplayName, "Gemini 3 Pro");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "failed to iterate Gemini models: page token expired");
}

}  // namespace
}  // namespace providers
