#include "virir/internal/agents/llms/providers/openrouter.h"

#include <optional>
#include <span>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/http/stream.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/agents/llms/providers/idle_call.h"
#include "virir/internal/agents/llms/providers/openrouter_request.h"
#include "virir/internal/agents/llms/providers/openrouter_stream.h"
#include "virir/internal/agents/llms/providers/openrouter_wire.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {
namespace {

namespace wire = openrouter_wire;

base::Error IdleError() {
  return base::Error(kOpenRouterIdleTimeout, std::string(kOpenRouterIdleTimeout.name()) +
                                                 ": nothing received for " +
                                                 base::GoDuration(kOpenRouterIdleLimit));
}

// An answer that is not an event stream: a media type other than text/event-stream.
bool IsEventStream(const platform::http::ResponseHead& head) {
  const std::optional<std::string> type = head.Header("Content-Type");
  if (!type) return true;
  std::string_view media = *type;
  media = base::TrimSpace(media.substr(0, media.find(';')));
  return base::EqualsIgnoringAsciiCase(media, wire::kEventStream);
}

}  // namespace

OpenRouterProvider::OpenRouterProvider(std::string api_key)
    : api_key_(std::move(api_key)),
      base_url_(providerBaseURL(wire::kBaseURLVariable, wire::kDefaultBaseURL)) {}

base::Result<void> OpenRouterProvider::HandleOpenRouterRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver) {
  if (conversation.Model == nullptr || conversation.Model->OpenRouterMetadata == nullptr) {
    return base::Fail("OpenRouter model metadata is required");
  }
  if (conversation.Prompt == nullptr) return base::Fail("OpenRouter conversation has no prompt");
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::OpenRouterModelMetadata& metadata = *conversation.Model->OpenRouterMetadata;

  constexpr std::string_view kCompletionFailed = "OpenRouter chat completion failed";
  constexpr std::string_view kStreamFailed = "OpenRouter stream failed";
  base::Result<nlohmann::ordered_json> request = buildOpenRouterRequest(
      ctx,
      {.system_text = storedSystemPrompt(ctx, prompt, documents, "failed to get system prompt: "),
       .history = &messages,
       .prompt = &prompt,
       .metadata = &metadata},
      resolver);
  if (!request) return base::Wrap(request, kCompletionFailed);
  const std::string body = request->dump(-1, ' ', /*ensure_ascii=*/false,
                                         nlohmann::ordered_json::error_handler_t::replace);

  HeaderSet headers;
  SetHeader(headers, wire::kAuthorization, std::string(wire::kBearerPrefix) + api_key_);
  SetHeader(headers, wire::kTitle, std::string(wire::kTitleValue));
  SetHeader(headers, wire::kAccept, std::string(wire::kEventStream));

  // The request ends after kOpenRouterIdleLimit without a byte, with IdleError as its cause.
  idleLimitedCall call(ctx, kOpenRouterIdleLimit, IdleError());
  base::Result<std::unique_ptr<platform::http::ResponseStream>> answer = doProviderHTTPRequest(
      call.context(), "POST", base_url_ + std::string(wire::kChatCompletionsPath), headers, body);
  if (!answer) return std::unexpected(call.Failed(answer.error(), kCompletionFailed));
  platform::http::ResponseStream& stream = **answer;
  const bodyCloser closer(stream);
  call.Touch();
  if (!IsEventStream(stream.head())) {
    return base::Fail("OpenRouter returned a non-streaming response");
  }

  providerSSEReader events([&stream, &call](std::span<char> buffer) {
    base::Result<std::size_t> n = stream.Read(buffer);
    if (n && *n > 0) call.Touch();
    return n;
  });
  openRouterStreamReader reply(on_delta);
  for (;;) {
    base::Result<std::optional<std::string>> event = events.Next();
    if (!event) return std::unexpected(call.Failed(event.error(), kStreamFailed));
    if (!event->has_value()) break;
    base::Result<bool> done = reply.Apply(**event);
    if (!done) {
      if (done.error().Is(kOpenRouterStreamError)) return std::unexpected(done.error());
      return base::Wrap(done, kStreamFailed);
    }
    if (*done) break;
  }

  auto response = std::make_shared<entities::LLMResponse>();
  response->Response = reply.text();
  response->Thinking = reply.reasoning();
  conversation.Response = std::move(response);
  conversation.Cost = std::make_shared<entities::LLMCost>(
      inputOutputCost(reply.prompt_tokens(), reply.completion_tokens(),
                      conversation.Model->Model.get(), metadata.RawModelName));
  return {};
}

std::unique_ptr<OpenRouterProvider> NewOpenRouterProvider(std::string_view key) {
  return std::make_unique<OpenRouterProvider>(std::string(key));
}

}  // namespace providers
