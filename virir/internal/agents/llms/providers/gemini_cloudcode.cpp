#include "virir/internal/agents/llms/providers/gemini_cloudcode.h"

#include <fmt/format.h>

#include <chrono>
#include <span>
#include <utility>

#include "base/json_nesting.h"
#include "base/text.h"
#include "platform/http/stream.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/gemini_content.h"
#include "virir/internal/agents/llms/providers/gemini_request.h"
#include "virir/internal/agents/llms/providers/gemini_wire.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {
namespace {

namespace wire = cloud_code_wire;

void LogUndecodable(bool list, std::string_view conversation_id, std::string_view why,
                    std::size_t payload_size) {
  core::log::Print(fmt::format(
      "[gemini-oauth] failed to decode stream {}chunk: conversation_id={} err={} payload_bytes={}",
      list ? "array " : "", conversation_id, why, payload_size));
}

}  // namespace

nlohmann::json cloudCodeAssistRequestJSON(const cloudCodeAssistGenerateRequest& request) {
  nlohmann::json inner = nlohmann::json::object();
  inner[gemini_wire::kContents] = geminiContentsJSON(request.Contents);
  if (request.SystemInstruction) {
    inner[gemini_wire::kSystemInstruction] = geminiContentJSON(*request.SystemInstruction);
  }
  if (request.GenerationConfig.is_object() && !request.GenerationConfig.empty()) {
    inner[gemini_wire::kGenerationConfig] = request.GenerationConfig;
  }
  nlohmann::json body = nlohmann::json::object();
  body[wire::kProject] = request.Project;
  body[wire::kModel] = request.Model;
  body[wire::kRequest] = std::move(inner);
  if (!request.UserAgent.empty()) body[wire::kUserAgent] = request.UserAgent;
  if (!request.RequestID.empty()) body[wire::kRequestID] = request.RequestID;
  return body;
}

void HandleGeminiCloudCodeData(GeminiStreamState& state, std::string_view data,
                               std::string_view conversation_id, const DeltaCallback& on_delta) {
  data = base::TrimSpace(data);
  if (data.empty() || data == wire::kDone) return;
  const bool list = data.starts_with('[');
  if (base::JSONNestingDepth(data, kGeminiMaxChunkDepth) > kGeminiMaxChunkDepth) {
    LogUndecodable(list, conversation_id,
                   "nested deeper than " + std::to_string(kGeminiMaxChunkDepth) + " levels",
                   data.size());
    return;
  }
  const nlohmann::json payload = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) {
    LogUndecodable(list, conversation_id, "not valid JSON", data.size());
    return;
  }
  if (!list) {
    if (!payload.is_object() && !payload.is_null()) {
      LogUndecodable(false, conversation_id, "not a JSON object", data.size());
      return;
    }
    HandleGeminiCloudCodeChunk(state, payload, on_delta);
    return;
  }
  for (const nlohmann::json& chunk : payload) {
    if (!chunk.is_object() && !chunk.is_null()) {
      LogUndecodable(true, conversation_id, "an entry is not a JSON object", data.size());
      return;
    }
  }
  for (const nlohmann::json& chunk : payload) HandleGeminiCloudCodeChunk(state, chunk, on_delta);
}

base::Result<void> readGeminiCloudCodeStream(providerSSEReader::ByteSource source,
                                             GeminiStreamState& state,
                                             std::string_view conversation_id,
                                             const DeltaCallback& on_delta) {
  providerSSEReader events(std::move(source));
  for (;;) {
    base::Result<std::optional<std::string>> event = events.Next();
    if (!event) return std::unexpected(event.error());
    if (!event->has_value()) return {};
    // An event's data is its "data:" lines joined by line feeds: each is handled alone.
    std::string_view rest = **event;
    for (;;) {
      const auto feed = rest.find('\n');
      const std::string_view line = rest.substr(0, feed);
      if (line.size() > kCloudCodeMaxLine) {
        return base::Fail(kEventLineTooLong, "event stream line longer than " +
                                                 std::to_string(kCloudCodeMaxLine) + " bytes");
      }
      HandleGeminiCloudCodeData(state, line, conversation_id, on_delta);
      if (feed == std::string_view::npos) break;
      rest.remove_prefix(feed + 1);
    }
  }
}

base::Result<void> geminiCloudCodeRequest(
    const base::Context& ctx, const GeminiCloudCodeAccount& account,
    const std::vector<entities::ChatMessage>& messages, entities::LLMConversation& conversation,
    zeru::DocumentsService* documents, const DeltaCallback& on_delta, media::Resolver* resolver) {
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::GeminiModelMetadata& metadata = *conversation.Model->GeminiMetadata;
  const entities::Model* model = conversation.Model->Model.get();
  if (isGeminiImageGenerationModel(model)) {
    return base::Fail(
        "Gemini OAuth via Cloud Code Assist does not support image generation models; use a "
        "Gemini API key");
  }
  if (base::HasControlCharacter(account.AccessToken, false)) {
    return base::Fail(
        "Google sign-in access token holds a control character; sign in with Google again in "
        "direri on your Mac");
  }

  const std::string system_prompt =
      geminiSystemPrompt(ctx, conversation, documents, "[gemini-oauth]");
  cloudCodeAssistGenerateRequest request;
  request.Project = account.ProjectID;
  request.Model = metadata.RawModelName;
  request.Contents = convertMessagesToGemini(ctx, messages, resolver);
  request.Contents.push_back(GeminiContent{.Parts = geminiPromptParts(ctx, prompt, resolver),
                                           .Role = std::string(gemini_wire::kRoleUser)});
  request.GenerationConfig[gemini_wire::kTemperature] = geminiNumber(metadata.Temperature);
  if (metadata.TopP != 0)
    request.GenerationConfig[gemini_wire::kTopP] = geminiNumber(metadata.TopP);
  if (!metadata.ThinkingLevel.empty()) {
    request.GenerationConfig[gemini_wire::kThinkingConfig] =
        geminiThinkingConfig(metadata.ThinkingLevel);
  }
  if (!system_prompt.empty()) {
    request.SystemInstruction = geminiTextContent(gemini_wire::kRoleUser, system_prompt);
  }
  request.UserAgent = wire::kUserAgentName;
  request.RequestID = std::string(wire::kRequestIDPrefix) +
                      std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  std::string body;
  try {
    body = cloudCodeAssistRequestJSON(request).dump(-1, ' ', /*ensure_ascii=*/false,
                                                    nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception& error) {
    return base::Fail(std::string("marshal Gemini Cloud Code Assist request: ") + error.what());
  }

  HeaderSet headers;
  SetHeader(headers, wire::kHeaderAuthorization,
            std::string(wire::kBearerPrefix) + account.AccessToken);
  SetHeader(headers, wire::kHeaderAccept, std::string(wire::kEventStream));
  SetHeader(headers, wire::kHeaderAPIClient, std::string(wire::kAPIClientValue));
  SetHeader(headers, wire::kHeaderClientMetadata, std::string(wire::kClientMetadataValue));
  const ProviderRequestOptions options{
      .user_agent = std::string(wire::kUserAgentValue),
      .refused = [](int status, std::string_view text) {
        return base::Error(
            fmt::format("Gemini Cloud Code Assist request failed: HTTP {}: {}", status, text));
      }};
  const base::Context limited = ctx.WithTimeout(kCloudCodeTimeout);
  auto answer = doProviderHTTPRequest(
      limited, "POST", account.BaseURL + std::string(wire::kStreamPath), headers, body, options);
  if (!answer) return std::unexpected(answer.error());
  platform::http::ResponseStream& stream = **answer;
  const bodyCloser closer(stream);

  GeminiStreamState state;
  base::Result<void> read =
      readGeminiCloudCodeStream([&stream](std::span<char> buffer) { return stream.Read(buffer); },
                                state, conversation.ID, on_delta);
  if (!read) {
    if (std::optional<base::Error> cause = limited.Cause()) return std::unexpected(*cause);
    return read;
  }
  if (state.Text.empty()) {
    core::log::Print(fmt::format(
        "[gemini-oauth] empty response: conversation_id={} chunks={} empty_candidate_chunks={} "
        "last_finish_reason={} input_tokens={} output_tokens={}",
        conversation.ID, state.Chunks, state.EmptyChunks, state.FinishReason, state.PromptTokens,
        state.OutputTokens));
    return base::Fail("empty response from Gemini Cloud Code Assist");
  }
  auto response = std::make_shared<entities::LLMResponse>();
  response->Response = std::move(state.Text);
  response->Thinking = std::move(state.Thinking);
  response->FormatType = std::string(entities::kFormatCode);
  response->Language = "xml";
  conversation.Cost = std::make_shared<entities::LLMCost>(
      geminiTurnCost(state.PromptTokens, state.OutputTokens, state.CachedTokens, model, {}));
  conversation.Response = std::move(response);
  return {};
}

}  // namespace providers
