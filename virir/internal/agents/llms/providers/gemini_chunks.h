#pragma once

// What the Gemini client does with each piece of a streamed answer: the chunk handler of the
// Gemini API stream (chunks the API library decodes) and the one of the Cloud Code stream (JSON
// chunks of its "data:" lines), both filling the accumulators of one request; and the collector
// of the model listing. Neither prints model content: the text and thinking of a sealed session
// must not reach standard output in clear.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/gemini_wire.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"

namespace providers {

// Gemini contents, as requests send them and chunks of the Gemini API stream carry them.
struct GeminiInlineData {
  std::string MIMEType;
  std::string Data;  // the bytes
};

struct GeminiFileData {
  std::string MIMEType;
  std::string FileURI;
};

// Text (thinking text when `Thought` is set), inline bytes or a file reference.
struct GeminiPart {
  std::string Text;
  bool Thought = false;
  std::optional<GeminiInlineData> InlineData;
  std::optional<GeminiFileData> FileData;
};

struct GeminiContent {
  std::vector<GeminiPart> Parts;
  std::string Role;  // "user" or "model"; empty in reply chunks
};

struct GeminiCandidate {
  std::optional<GeminiContent> Content;
  std::string FinishReason;
};

struct GeminiUsageMetadata {
  std::int64_t PromptTokenCount = 0;
  std::int64_t CandidatesTokenCount = 0;
  std::int64_t ThoughtsTokenCount = 0;
  std::int64_t CachedContentTokenCount = 0;
};

struct GeminiPromptFeedback {
  std::string BlockReason;
  std::string BlockReasonMessage;
  std::size_t SafetyRatings = 0;  // how many safety ratings it carries
};

struct GeminiChunk {
  std::vector<GeminiCandidate> Candidates;
  std::optional<GeminiUsageMetadata> UsageMetadata;
  std::optional<GeminiPromptFeedback> PromptFeedback;
};

struct GeminiImage {
  std::string Data;
  std::string MIMEType;
};

// The accumulators of one streamed request, filled chunk by chunk on the requesting thread.
struct GeminiStreamState {
  int Chunks = 0;
  int EmptyChunks = 0;  // chunks without a candidate that has content
  std::string FinishReason;
  std::int64_t PromptTokens = 0;
  std::int64_t OutputTokens = 0;  // candidate tokens plus thinking tokens
  std::int64_t CachedTokens = 0;
  std::string Text;
  std::string Thinking;
  std::vector<GeminiImage> Images;
  std::optional<base::Error> Err;  // the stream's error, once one came
};

// What the chunk handler of the Gemini API stream knows of its request.
struct GeminiStreamRequest {
  std::string ConversationID;
  std::string Model;  // the model's name as sent
  bool ImageGeneration = false;
  // Short summaries of the history's contents and of the prompt's parts, for the error log.
  std::string HistorySummary;
  std::string PromptParts;
  const base::Clock* Clock = nullptr;  // the stream's clock; none: the real one
  base::Clock::TimePoint Opened{};     // when the stream was opened, on Clock
  DeltaCallback OnDelta;               // may be empty
};

// Handles the next item of the Gemini API stream: a chunk or the stream's error. Returns false
// when the stream must stop (after an error, which is then `state.Err`). Logs "[gemini] stream
// error: ...", "[gemini] prompt feedback: ..." and "[gemini] skipping non-image inline data:
// ..." lines, none with model content.
bool HandleGeminiChunk(const GeminiStreamRequest& request, GeminiStreamState& state,
                       const base::Result<GeminiChunk>& chunk);

// Handles one JSON chunk of the Cloud Code stream. Fields of an unexpected type count as absent.
void HandleGeminiCloudCodeChunk(GeminiStreamState& state, const nlohmann::json& chunk,
                                const DeltaCallback& on_delta);

// One model of the Gemini listing.
struct GeminiModel {
  std::string Name;
  std::string DisplayName;
  std::string Description;
  std::int64_t InputTokenLimit = 0;
  std::int64_t OutputTokenLimit = 0;
  std::vector<std::string> SupportedActions;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("display_name", s.DisplayName);
    v("description", s.Description);
    v("input_token_limit", s.InputTokenLimit);
    v("output_token_limit", s.OutputTokenLimit);
    v("supported_actions", s.SupportedActions);
  }
};

// The model collector of the listing, called for each item in the listing's order: appends the
// model to `models` and returns true, or, for a listing error, makes `error` "failed to iterate
// Gemini models: %w" and returns false (the listing stops).
bool CollectGeminiModel(const base::Result<GeminiModel>& item, std::vector<GeminiModel>& models,
                        std::optional<base::Error>& error);

}  // namespace providers
