#include "virir/internal/agents/llms/providers/gemini_chunks.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/go_format.h"
#include "virir/core/log/standard.h"

namespace providers {

namespace {

namespace wire = gemini_wire;

// The media type of inline data that comes without one on an image-generation request.
constexpr std::string_view kDefaultImageType = "image/png";

void Send(const DeltaCallback& on_delta, StreamDeltaType type, const std::string& text) {
  if (on_delta) on_delta(StreamDelta{.Type = type, .Text = text, .HostedTool = nullptr});
}

// `object[key]` when `object` is an object holding `key` with a value of the wanted kind.
const nlohmann::json* Field(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const nlohmann::json* ObjectField(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Field(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const nlohmann::json* ArrayField(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Field(object, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

std::string_view StringField(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Field(object, key);
  if (value == nullptr || !value->is_string()) return {};
  return value->get_ref<const std::string&>();
}

bool BoolField(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Field(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// A whole number that fits in 64 bits; 0 otherwise.
std::int64_t CountField(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Field(object, key);
  if (value == nullptr) return 0;
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto count = value->get<std::uint64_t>();
    return count > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(count);
  }
  return 0;
}

}  // namespace

bool HandleGeminiChunk(const GeminiStreamRequest& request, GeminiStreamState& state,
                       const base::Result<GeminiChunk>& item) {
  if (!item) {
    const base::Clock& clock = request.Clock != nullptr ? *request.Clock : *base::Clock::Real();
    core::log::Print(fmt::format(
        "[gemini] stream error: conversation_id={} chunks={} elapsed={} model={} "
        "image_generation={} history_summary={} prompt_parts={} err={}",
        request.ConversationID, state.Chunks, base::GoDuration(clock.Now() - request.Opened),
        request.Model, request.ImageGeneration, request.HistorySummary, request.PromptParts,
        item.error().message()));
    state.Err = item.error();
    return false;
  }
  const GeminiChunk& chunk = *item;
  ++state.Chunks;
  if (chunk.UsageMetadata) {
    state.PromptTokens = chunk.UsageMetadata->PromptTokenCount;
    state.OutputTokens =
        chunk.UsageMetadata->CandidatesTokenCount + chunk.UsageMetadata->ThoughtsTokenCount;
    state.CachedTokens = chunk.UsageMetadata->CachedContentTokenCount;
  }
  if (chunk.PromptFeedback) {
    core::log::Print(
        fmt::format("[gemini] prompt feedback: conversation_id={} chunk={} block_reason={} "
                    "block_message={} safety_ratings={}",
                    request.ConversationID, state.Chunks, chunk.PromptFeedback->BlockReason,
                    base::QuoteForError(chunk.PromptFeedback->BlockReasonMessage),
                    chunk.PromptFeedback->SafetyRatings));
  }
  if (chunk.Candidates.empty() || !chunk.Candidates.front().Content) {
    ++state.EmptyChunks;
    return true;
  }
  const GeminiCandidate& candidate = chunk.Candidates.front();
  if (!candidate.FinishReason.empty()) state.FinishReason = candidate.FinishReason;
  for (const GeminiPart& part : candidate.Content->Parts) {
    if (!part.Text.empty()) {
      if (part.Thought) {
        state.Thinking += part.Text;
        Send(request.OnDelta, StreamDeltaType::Thinking, part.Text);
      } else {
        state.Text += part.Text;
        if (!request.ImageGeneration) Send(request.OnDelta, StreamDeltaType::Text, part.Text);
      }
    }
    if (part.InlineData) {
      std::string_view media_type = part.InlineData->MIMEType;
      if (media_type.empty() && request.ImageGeneration) media_type = kDefaultImageType;
      if (media_type.starts_with("image/")) {
        state.Images.push_back(
            GeminiImage{.Data = part.InlineData->Data, .MIMEType = std::string(media_type)});
      } else {
        core::log::Print(fmt::format(
            "[gemini] skipping non-image inline data: conversation_id={} chunk={} mime_type={} "
            "bytes={}",
            request.ConversationID, state.Chunks, base::QuoteForError(media_type),
            part.InlineData->Data.size()));
      }
    }
  }
  return true;
}

void HandleGeminiCloudCodeChunk(GeminiStreamState& state, const nlohmann::json& chunk,
                                const DeltaCallback& on_delta) {
  ++state.Chunks;
  const nlohmann::json* response = ObjectField(chunk, wire::kResponse);
  const nlohmann::json* candidates =
      response != nullptr ? ArrayField(*response, wire::kCandidates) : nullptr;
  if (candidates == nullptr || candidates->empty())
    candidates = ArrayField(chunk, wire::kCandidates);
  const nlohmann::json* usage =
      response != nullptr ? ObjectField(*response, wire::kUsageMetadata) : nullptr;
  if (usage == nullptr) usage = ObjectField(chunk, wire::kUsageMetadata);

  if (usage != nullptr) {
    state.PromptTokens = CountField(*usage, wire::kPromptTokenCount);
    state.OutputTokens = CountField(*usage, wire::kCandidatesTokenCount) +
                         CountField(*usage, wire::kThoughtsTokenCount);
    state.CachedTokens = CountField(*usage, wire::kCachedContentTokenCount);
  }
  const nlohmann::json* content = nullptr;
  if (candidates != nullptr && !candidates->empty()) {
    content = ObjectField(candidates->front(), wire::kContent);
  }
  if (content == nullptr) {
    ++state.EmptyChunks;
    return;
  }
  const std::string_view finish_reason = StringField(candidates->front(), wire::kFinishReason);
  if (!finish_reason.empty()) state.FinishReason = finish_reason;
  const nlohmann::json* parts = ArrayField(*content, wire::kParts);
  if (parts == nullptr) return;
  for (const nlohmann::json& part : *parts) {
    const std::string_view text = StringField(part, wire::kText);
    if (text.empty()) continue;
    const std::string piece(text);
    if (BoolField(part, wire::kThought)) {
      state.Thinking += piece;
      Send(on_delta, StreamDeltaType::Thinking, piece);
    } else {
      state.Text += piece;
      Send(on_delta, StreamDeltaType::Text, piece);
    }
  }
}

bool CollectGeminiModel(const base::Result<GeminiModel>& item, std::vector<GeminiModel>& models,
                        std::optional<base::Error>& error) {
  if (!item) {
    error = item.error().Wrap("failed to iterate Gemini models");
    return false;
  }
  models.push_back(*item);
  return true;
}

}  // namespace providers
