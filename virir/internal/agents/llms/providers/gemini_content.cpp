#include "virir/internal/agents/llms/providers/gemini_content.h"

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "base/base64.h"
#include "base/go_format.h"
#include "base/json_nesting.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/gemini_wire.h"
#include "virir/internal/media/resolver.h"

namespace providers {
namespace {

namespace wire = gemini_wire;

constexpr std::string_view kPDFType = "application/pdf";
constexpr std::string_view kDefaultImageType = "image/png";
constexpr std::string_view kRoleVirir = "virir";

std::string FirstNonEmpty(std::initializer_list<std::string_view> sources) {
  for (std::string_view source : sources) {
    if (!source.empty()) return std::string(source);
  }
  return std::string(kDefaultImageType);
}

const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const nlohmann::json* ObjectMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const nlohmann::json* ArrayMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Member(object, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

std::string StringMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A whole number that fits in 64 bits; 0 otherwise.
std::int64_t CountMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = Member(object, key);
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto count = value->get<std::uint64_t>();
    return count > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(count);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return 0;
}

std::unexpected<base::Error> DecodeFailed(std::string_view why) {
  return base::Fail("decode Gemini stream chunk: " + std::string(why));
}

}  // namespace

std::optional<GeminiPart> attachmentToGeminiPart(const base::Context& ctx,
                                                 const entities::AttachmentPart* attachment,
                                                 media::Resolver* resolver) {
  if (attachment == nullptr) return std::nullopt;
  const bool pdf = attachment->IsPDF();
  auto type = [&](std::initializer_list<std::string_view> sources) {
    return pdf ? std::string(kPDFType) : FirstNonEmpty(sources);
  };
  const entities::InlineData* inline_data = attachment->InlineData.get();
  if (inline_data != nullptr && !inline_data->Data.empty()) {
    return GeminiPart{
        .Text = "",
        .Thought = false,
        .InlineData =
            GeminiInlineData{
                .MIMEType = type({inline_data->MimeType, attachment->MimeType}),
                .Data = std::string(inline_data->Data.begin(), inline_data->Data.end())},
        .FileData = std::nullopt};
  }
  if (!attachment->URL.empty()) {
    return GeminiPart{.Text = "",
                      .Thought = false,
                      .InlineData = std::nullopt,
                      .FileData = GeminiFileData{.MIMEType = type({attachment->MimeType}),
                                                 .FileURI = attachment->URL}};
  }
  if (attachment->MediaID.empty()) return std::nullopt;
  if (resolver == nullptr) {
    core::log::Print(
        fmt::format("[multimodal] skipping Gemini attachment with unresolved file_ref: {} (no "
                    "resolver)",
                    attachment->MediaID));
    return std::nullopt;
  }
  base::Result<zeru::ResolvedMedia> resolved = resolver->Resolve(ctx, attachment->MediaID);
  if (!resolved) {
    core::log::Print(fmt::format("[multimodal] failed to resolve file_ref {} for Gemini: {}",
                                 attachment->MediaID, resolved.error().message()));
    return std::nullopt;
  }
  return GeminiPart{
      .Text = "",
      .Thought = false,
      .InlineData = GeminiInlineData{.MIMEType = type({resolved->MimeType, attachment->MimeType}),
                                     .Data = resolved->Data ? *resolved->Data : std::string()},
      .FileData = std::nullopt};
}

std::optional<GeminiContent> chatMessageToGeminiContent(const base::Context& ctx,
                                                        std::string_view role,
                                                        media::Resolver* resolver,
                                                        const entities::ChatMessage& message) {
  const std::vector<entities::Ref<entities::AttachmentPart>> attachments =
      entities::MultimodalContent::ModelParts(message.MultimodalContent.get());
  GeminiContent content{.Parts = {}, .Role = std::string(role)};
  if (attachments.empty() && !message.Content.empty()) {
    if (content.Role.empty()) content.Role = wire::kRoleUser;
    content.Parts.push_back(GeminiPart{
        .Text = message.Content, .Thought = false, .InlineData = std::nullopt, .FileData = {}});
    return content;
  }
  if (!message.Content.empty()) {
    content.Parts.push_back(GeminiPart{
        .Text = message.Content, .Thought = false, .InlineData = std::nullopt, .FileData = {}});
  }
  for (const auto& attachment : attachments) {
    if (role == wire::kRoleModel && attachment->InlineData != nullptr &&
        !attachment->InlineData->Data.empty()) {
      continue;
    }
    if (std::optional<GeminiPart> part = attachmentToGeminiPart(ctx, attachment.get(), resolver)) {
      content.Parts.push_back(*std::move(part));
    }
  }
  if (content.Parts.empty()) {
    core::log::Print(fmt::format("[gemini] skipping empty history content: role={}", role));
    return std::nullopt;
  }
  return content;
}

std::vector<GeminiContent> convertMessagesToGemini(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    media::Resolver* resolver) {
  std::vector<GeminiContent> contents;
  for (const entities::ChatMessage& message : messages) {
    std::string_view role;
    if (message.Role == wire::kRoleUser) {
      role = wire::kRoleUser;
    } else if (message.Role == kRoleVirir) {
      role = wire::kRoleModel;
    } else {
      continue;
    }
    if (std::optional<GeminiContent> content =
            chatMessageToGeminiContent(ctx, role, resolver, message)) {
      contents.push_back(*std::move(content));
    }
  }
  return contents;
}

std::vector<GeminiPart> geminiPromptParts(const base::Context& ctx,
                                          const entities::LLMPrompt& prompt,
                                          media::Resolver* resolver) {
  std::vector<GeminiPart> parts;
  parts.push_back(GeminiPart{
      .Text = prompt.Prompt, .Thought = false, .InlineData = std::nullopt, .FileData = {}});
  for (const auto& attachment :
       entities::MultimodalContent::ModelParts(prompt.MultimodalContent.get())) {
    if (std::optional<GeminiPart> part = attachmentToGeminiPart(ctx, attachment.get(), resolver)) {
      parts.push_back(*std::move(part));
    }
  }
  return parts;
}

nlohmann::json geminiPartJSON(const GeminiPart& part) {
  nlohmann::json json = nlohmann::json::object();
  if (!part.Text.empty()) json[wire::kText] = part.Text;
  if (part.Thought) json[wire::kThought] = true;
  if (part.InlineData) {
    nlohmann::json data = nlohmann::json::object();
    if (!part.InlineData->MIMEType.empty()) data[wire::kMimeType] = part.InlineData->MIMEType;
    if (!part.InlineData->Data.empty()) {
      data[wire::kData] = base::EncodeBase64(part.InlineData->Data);
    }
    json[wire::kInlineData] = std::move(data);
  }
  if (part.FileData) {
    nlohmann::json data = nlohmann::json::object();
    if (!part.FileData->MIMEType.empty()) data[wire::kMimeType] = part.FileData->MIMEType;
    if (!part.FileData->FileURI.empty()) data[wire::kFileURI] = part.FileData->FileURI;
    json[wire::kFileData] = std::move(data);
  }
  return json;
}

nlohmann::json geminiContentJSON(const GeminiContent& content) {
  nlohmann::json json = nlohmann::json::object();
  if (!content.Role.empty()) json[wire::kRole] = content.Role;
  nlohmann::json parts = nlohmann::json::array();
  for (const GeminiPart& part : content.Parts) parts.push_back(geminiPartJSON(part));
  json[wire::kParts] = std::move(parts);
  return json;
}

nlohmann::json geminiContentsJSON(const std::vector<GeminiContent>& contents) {
  nlohmann::json json = nlohmann::json::array();
  for (const GeminiContent& content : contents) json.push_back(geminiContentJSON(content));
  return json;
}

GeminiContent geminiTextContent(std::string_view role, std::string text) {
  return GeminiContent{.Parts = {GeminiPart{.Text = std::move(text),
                                            .Thought = false,
                                            .InlineData = std::nullopt,
                                            .FileData = std::nullopt}},
                       .Role = std::string(role)};
}

base::Result<GeminiChunk> decodeGeminiChunk(std::string_view data) {
  if (base::JSONNestingDepth(data, kGeminiMaxChunkDepth) > kGeminiMaxChunkDepth) {
    return DecodeFailed("nested deeper than " + std::to_string(kGeminiMaxChunkDepth) + " levels");
  }
  const nlohmann::json json = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return DecodeFailed("not valid JSON");
  if (!json.is_object()) return DecodeFailed("not a JSON object");
  if (const nlohmann::json* error = ObjectMember(json, wire::kError)) {
    return base::Fail(
        fmt::format("Gemini stream error ({} {}): {}",
                    base::CutForError(StringMember(*error, wire::kErrorStatus)).text,
                    CountMember(*error, wire::kErrorCode),
                    base::CutForError(StringMember(*error, wire::kErrorMessage)).text));
  }
  GeminiChunk chunk;
  if (const nlohmann::json* candidates = ArrayMember(json, wire::kCandidates)) {
    for (const nlohmann::json& entry : *candidates) {
      GeminiCandidate candidate;
      candidate.FinishReason = StringMember(entry, wire::kFinishReason);
      if (const nlohmann::json* content = ObjectMember(entry, wire::kContent)) {
        GeminiContent decoded;
        decoded.Role = StringMember(*content, wire::kRole);
        if (const nlohmann::json* parts = ArrayMember(*content, wire::kParts)) {
          for (const nlohmann::json& part : *parts) {
            GeminiPart into;
            into.Text = StringMember(part, wire::kText);
            const nlohmann::json* thought = Member(part, wire::kThought);
            into.Thought = thought != nullptr && thought->is_boolean() && thought->get<bool>();
            if (const nlohmann::json* inline_data = ObjectMember(part, wire::kInlineData)) {
              base::Result<std::vector<std::uint8_t>> bytes =
                  base::DecodeBase64(StringMember(*inline_data, wire::kData));
              if (!bytes) return DecodeFailed(bytes.error().message());
              into.InlineData =
                  GeminiInlineData{.MIMEType = StringMember(*inline_data, wire::kMimeType),
                                   .Data = std::string(bytes->begin(), bytes->end())};
            }
            if (const nlohmann::json* file_data = ObjectMember(part, wire::kFileData)) {
              into.FileData = GeminiFileData{.MIMEType = StringMember(*file_data, wire::kMimeType),
                                             .FileURI = StringMember(*file_data, wire::kFileURI)};
            }
            decoded.Parts.push_back(std::move(into));
          }
        }
        candidate.Content = std::move(decoded);
      }
      chunk.Candidates.push_back(std::move(candidate));
    }
  }
  if (const nlohmann::json* usage = ObjectMember(json, wire::kUsageMetadata)) {
    chunk.UsageMetadata = GeminiUsageMetadata{
        .PromptTokenCount = CountMember(*usage, wire::kPromptTokenCount),
        .CandidatesTokenCount = CountMember(*usage, wire::kCandidatesTokenCount),
        .ThoughtsTokenCount = CountMember(*usage, wire::kThoughtsTokenCount),
        .CachedContentTokenCount = CountMember(*usage, wire::kCachedContentTokenCount)};
  }
  if (const nlohmann::json* feedback = ObjectMember(json, wire::kPromptFeedback)) {
    const nlohmann::json* ratings = ArrayMember(*feedback, wire::kSafetyRatings);
    chunk.PromptFeedback = GeminiPromptFeedback{
        .BlockReason = StringMember(*feedback, wire::kBlockReason),
        .BlockReasonMessage = StringMember(*feedback, wire::kBlockReasonMessage),
        .SafetyRatings = ratings != nullptr ? ratings->size() : 0};
  }
  return chunk;
}

std::string geminiPartPtrsDebugSummary(std::span<const GeminiPart* const> parts) {
  if (parts.empty()) return "parts=0";
  std::string summary;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) summary += ',';
    const GeminiPart* part = parts[i];
    if (part == nullptr) {
      summary += fmt::format("{}:nil", i);
    } else if (!part->Text.empty()) {
      summary += fmt::format("{}:text(len={})", i, part->Text.size());
    } else if (part->InlineData) {
      summary +=
          fmt::format("{}:inline_data(mime={} bytes={})", i,
                      base::Quote(part->InlineData->MIMEType), part->InlineData->Data.size());
    } else if (part->FileData) {
      summary +=
          fmt::format("{}:file_data(mime={} uri_set={})", i, base::Quote(part->FileData->MIMEType),
                      !part->FileData->FileURI.empty());
    } else {
      summary += fmt::format("{}:empty", i);
    }
  }
  return summary;
}

std::string geminiPartsDebugSummary(const std::vector<GeminiPart>& parts) {
  std::vector<const GeminiPart*> pointers;
  pointers.reserve(parts.size());
  for (const GeminiPart& part : parts) pointers.push_back(&part);
  return "[" + geminiPartPtrsDebugSummary(pointers) + "]";
}

std::string geminiContentsDebugSummary(const std::vector<GeminiContent>& contents) {
  std::string summary = "[";
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (i > 0) summary += ' ';
    std::vector<const GeminiPart*> pointers;
    for (const GeminiPart& part : contents[i].Parts) pointers.push_back(&part);
    summary +=
        fmt::format("{}:{}{{{}}}", i, contents[i].Role, geminiPartPtrsDebugSummary(pointers));
  }
  return summary + "]";
}

}  // namespace providers
