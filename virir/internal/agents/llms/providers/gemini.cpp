#include "virir/internal/agents/llms/providers/gemini.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/gemini_cloudcode.h"
#include "virir/internal/agents/llms/providers/gemini_content.h"
#include "virir/internal/agents/llms/providers/gemini_images.h"
#include "virir/internal/agents/llms/providers/gemini_request.h"
#include "virir/internal/agents/llms/providers/gemini_wire.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {
namespace {

namespace wire = gemini_wire;

// A step needs this many messages before its history is put into a cached content.
constexpr std::size_t kCacheMinMessages = 4;
constexpr std::string_view kCacheTTL = "300s";
constexpr std::string_view kDefaultAspectRatio = "1:1";
constexpr std::string_view kDefaultImageType = "image/png";

// The generation settings of the Gemini API route.
nlohmann::json GenerationConfig(const entities::GeminiModelMetadata& metadata,
                                const entities::Model* model, bool image_model) {
  nlohmann::json config = nlohmann::json::object();
  if (!image_model || metadata.Temperature != 0) {
    config[wire::kTemperature] = geminiNumber(metadata.Temperature);
  }
  if (image_model && metadata.TopP != 0) config[wire::kTopP] = geminiNumber(metadata.TopP);
  if (image_model) {
    nlohmann::json modalities = nlohmann::json::array();
    for (const std::string& modality : model->ResponseModalities) {
      if (!modality.empty()) modalities.push_back(modality);
    }
    config[wire::kResponseModalities] = std::move(modalities);
    nlohmann::json image = nlohmann::json::object();
    image[wire::kAspectRatio] =
        metadata.AspectRatio.empty() ? std::string(kDefaultAspectRatio) : metadata.AspectRatio;
    if (!metadata.ImageSize.empty()) image[wire::kImageSize] = metadata.ImageSize;
    config[wire::kImageConfig] = std::move(image);
  }
  if (!metadata.ThinkingLevel.empty()) {
    config[wire::kThinkingConfig] = geminiThinkingConfig(metadata.ThinkingLevel);
  }
  return config;
}

}  // namespace

GeminiProvider::GeminiProvider(std::unique_ptr<GeminiAPIClient> api_client,
                               std::string_view access_token, std::string_view project_id,
                               bool has_api_key)
    : api_client_(std::move(api_client)),
      access_token_(base::TrimSpace(access_token)),
      project_id_(base::TrimSpace(project_id)),
      has_api_key_(has_api_key),
      cloud_code_base_url_(
          providerBaseURL(cloud_code_wire::kBaseURLVariable, cloud_code_wire::kDefaultBaseURL)) {}

base::Result<void> GeminiProvider::HandleGeminiRequestWithStreaming(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media) {
  const bool has_model = conversation.Model != nullptr;
  const bool has_metadata = has_model && conversation.Model->GeminiMetadata != nullptr;
  if (conversation.Prompt == nullptr || !has_metadata) {
    core::log::Print(
        fmt::format("[gemini] invalid request: conversation_present=true prompt_present={} "
                    "model_present={} gemini_metadata_present={}",
                    conversation.Prompt != nullptr, has_model, has_metadata));
    return base::Fail(
        "invalid Gemini request: missing conversation, prompt, model, or Gemini metadata");
  }
  if (!access_token_.empty() && !project_id_.empty()) {
    return handleGeminiCloudCodeRequestWithStreaming(ctx, messages, conversation, documents,
                                                     on_delta, resolver);
  }
  if (api_client_ == nullptr) return base::Fail("Gemini API key is required");
  return handleGeminiAPIRequest(ctx, messages, conversation, documents, on_delta, resolver, media);
}

base::Result<void> GeminiProvider::handleGeminiCloudCodeRequestWithStreaming(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver) const {
  const GeminiCloudCodeAccount account{
      .BaseURL = cloud_code_base_url_, .AccessToken = access_token_, .ProjectID = project_id_};
  return geminiCloudCodeRequest(ctx, account, messages, conversation, documents, on_delta,
                                resolver);
}

base::Result<void> GeminiProvider::handleGeminiAPIRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media) const {
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::GeminiModelMetadata& metadata = *conversation.Model->GeminiMetadata;
  const entities::Model* model = conversation.Model->Model.get();
  const bool image_model = isGeminiImageGenerationModel(model);
  const base::Clock& clock = ctx.clock();

  const std::string system_prompt = geminiSystemPrompt(ctx, conversation, documents, "[gemini]");
  std::vector<GeminiContent> history = convertMessagesToGemini(ctx, messages, resolver);
  const std::vector<GeminiPart> prompt_parts = geminiPromptParts(ctx, prompt, resolver);
  std::optional<GeminiContent> system_instruction;
  if (!system_prompt.empty())
    system_instruction = geminiTextContent(wire::kRoleUser, system_prompt);

  std::string cached_content;
  const bool cache_allowed = !prompt.DisablePromptCache && messages.size() >= kCacheMinMessages;
  if (cache_allowed && system_instruction) {
    const base::Clock::TimePoint started = clock.Now();
    nlohmann::json cache = nlohmann::json::object();
    cache[wire::kModel] = GeminiAPIClient::ModelPath(metadata.RawModelName);
    cache[wire::kSystemInstruction] = geminiContentJSON(*system_instruction);
    cache[wire::kContents] = geminiContentsJSON(history);
    cache[wire::kTTL] = kCacheTTL;
    base::Result<std::string> name = api_client_->CreateCachedContent(ctx, cache);
    if (name) {
      cached_content = *std::move(name);
      system_instruction.reset();
      history.clear();
    } else {
      core::log::Print(fmt::format(
          "[gemini] failed to create cache, proceeding without cache: conversation_id={} "
          "elapsed={} err={}",
          conversation.ID, base::GoDuration(clock.Now() - started), name.error().message()));
    }
  }

  std::vector<GeminiContent> contents = history;
  contents.push_back(GeminiContent{.Parts = prompt_parts, .Role = std::string(wire::kRoleUser)});
  nlohmann::json request = nlohmann::json::object();
  request[wire::kContents] = geminiContentsJSON(contents);
  if (system_instruction)
    request[wire::kSystemInstruction] = geminiContentJSON(*system_instruction);
  if (!cached_content.empty()) request[wire::kCachedContent] = cached_content;
  request[wire::kGenerationConfig] = GenerationConfig(metadata, model, image_model);

  const GeminiStreamRequest stream_request{.ConversationID = conversation.ID,
                                           .Model = metadata.RawModelName,
                                           .ImageGeneration = image_model,
                                           .HistorySummary = geminiContentsDebugSummary(history),
                                           .PromptParts = geminiPartsDebugSummary(prompt_parts),
                                           .Clock = &clock,
                                           .Opened = clock.Now(),
                                           .OnDelta = on_delta};
  GeminiStreamState state;
  api_client_->StreamGenerateContent(ctx, metadata.RawModelName, request,
                                     [&](const base::Result<GeminiChunk>& item) {
                                       return HandleGeminiChunk(stream_request, state, item);
                                     });
  if (state.Err) return std::unexpected(*state.Err);

  auto response = std::make_shared<entities::LLMResponse>();
  if (!state.Images.empty()) {
    if (media == nullptr) {
      core::log::Print(
          fmt::format("[gemini] cannot upload generated images: conversation_id={} "
                      "media_service_configured=false",
                      conversation.ID));
      return base::Fail("Gemini generated image output but media service is not configured");
    }
    base::Result<std::vector<std::string>> ids =
        uploadGeminiGeneratedImages(ctx, *media, state.Images);
    if (!ids) {
      core::log::Print(
          fmt::format("[gemini] failed to upload generated images: "
                      "conversation_id={} err={}",
                      conversation.ID, ids.error().message()));
      return std::unexpected(ids.error());
    }
    response->Response = geminiMediaIDResponse(*ids);
    response->MultimodalContent = std::make_shared<entities::MultimodalContent>();
    for (std::size_t i = 0; i < ids->size(); ++i) {
      const GeminiImage& image = state.Images[i];
      auto attachment = std::make_shared<entities::AttachmentPart>();
      attachment->MediaID = (*ids)[i];
      attachment->Kind = entities::ContentKind::kImage;
      attachment->MimeType =
          image.MIMEType.empty() ? std::string(kDefaultImageType) : image.MIMEType;
      attachment->SizeBytes = static_cast<std::int64_t>(image.Data.size());
      attachment->ImageDetail = entities::ImageDetail::kOriginal;
      auto part = std::make_shared<entities::ContentPart>();
      part->Attachment = std::move(attachment);
      response->MultimodalContent->Parts.push_back(std::move(part));
    }
    if (on_delta) on_delta(StreamDelta{StreamDeltaType::Text, response->Response, nullptr});
    response->FormatType = std::string(entities::kFormatText);
  } else {
    if (state.Text.empty()) {
      core::log::Print(
          fmt::format("[gemini] empty response: conversation_id={} chunks={} last_finish_reason={} "
                      "prompt_feedback_seen={} input_tokens={} output_tokens={}",
                      conversation.ID, state.Chunks, state.FinishReason, state.EmptyChunks > 0,
                      state.PromptTokens, state.OutputTokens));
      return base::Fail("empty response from Gemini");
    }
    if (image_model && on_delta) on_delta(StreamDelta{StreamDeltaType::Text, state.Text, nullptr});
    response->Response = std::move(state.Text);
    response->FormatType = std::string(entities::kFormatCode);
    response->Language = "xml";
  }
  response->Thinking = std::move(state.Thinking);

  std::vector<meteredUsage> usages;
  if (!state.Images.empty()) {
    usages.push_back(meteredUsage{.sku = "google.image_generation",
                                  .description = "Generated images",
                                  .quantity = static_cast<std::int64_t>(state.Images.size()),
                                  .unit = "image",
                                  .attributes = {{"size", metadata.ImageSize}},
                                  .billingModel = ""});
  }
  const std::int64_t cached = cache_allowed ? state.CachedTokens : 0;
  conversation.Cost = std::make_shared<entities::LLMCost>(
      geminiTurnCost(state.PromptTokens, state.OutputTokens, cached, model, usages));
  conversation.Response = std::move(response);
  return {};
}

base::Result<std::vector<GeminiModel>> GeminiProvider::GetModels(const base::Context& ctx) const {
  if (api_client_ == nullptr) return base::Fail("Gemini model listing requires a Gemini API key");
  std::vector<GeminiModel> models;
  std::optional<base::Error> error;
  api_client_->ListModels(ctx, [&](const base::Result<GeminiModel>& item) {
    return CollectGeminiModel(item, models, error);
  });
  if (error) return std::unexpected(*std::move(error));
  return models;
}

std::unique_ptr<GeminiProvider> NewGeminiProvider(std::unique_ptr<GeminiAPIClient> api_client,
                                                  std::string_view access_token,
                                                  std::string_view project_id, bool has_api_key) {
  return std::make_unique<GeminiProvider>(std::move(api_client), access_token, project_id,
                                          has_api_key);
}

}  // namespace providers
