#include "virir/internal/agents/llms/providers/anthropic.h"

#include <fmt/format.h>

#include <optional>
#include <span>
#include <utility>

#include "base/text.h"
#include "platform/http/stream.h"
#include "virir/internal/agents/llms/providers/anthropic_wire.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"
#include "virir/internal/agents/llms/providers/transport.h"
#include "virir/internal/entities/json.h"

namespace providers {
namespace {

// Closes the answer body on every way out of the exchange.
class BodyCloser {
 public:
  explicit BodyCloser(platform::http::ResponseStream& body) : body_(body) {}
  ~BodyCloser() { body_.Close(); }
  BodyCloser(const BodyCloser&) = delete;
  BodyCloser& operator=(const BodyCloser&) = delete;

 private:
  platform::http::ResponseStream& body_;
};

// The list object of the models endpoint.
struct ModelList {
  std::vector<AnthropicModel> data;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("data", s.data);
  }
};

HeaderSet AnthropicHeaders(const std::string& key) {
  HeaderSet headers;
  headers[std::string(anthropic_wire::kHeaderAPIKey)] = {key};
  headers[std::string(anthropic_wire::kHeaderVersion)] = {std::string(anthropic_wire::kAPIVersion)};
  return headers;
}

}  // namespace

AnthropicProvider::AnthropicProvider(std::string_view key)
    : key_(base::TrimSpace(key)),
      base_url_(providerBaseURL(anthropic_wire::kBaseURLVariable, anthropic_wire::kDefaultBaseURL) +
                std::string(anthropic_wire::kVersionPath)) {}

base::Result<void> AnthropicProvider::HandleAnthropicRequestWithCache(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver) {
  if (conversation.Prompt == nullptr || conversation.Model == nullptr ||
      conversation.Model->AnthropicMetadata == nullptr) {
    return base::Fail("Anthropic request needs Anthropic model settings");
  }
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const std::string system_text = conversationSystemPrompt(ctx, prompt, documents);
  const anthropicRequest request = buildAnthropicRequest(
      ctx, messages, prompt, *conversation.Model->AnthropicMetadata, system_text, resolver);

  base::Result<anthropicResponse> response = streamMessage(ctx, request, on_delta);
  if (!response) return std::unexpected(response.error());

  conversation.Response = std::make_shared<entities::LLMResponse>(anthropicLLMResponse(*response));
  conversation.Cost = std::make_shared<entities::LLMCost>(
      anthropicCost(response->usage, conversation.Model->Model.get()));
  return {};
}

base::Result<anthropicResponse> AnthropicProvider::streamMessage(
    const base::Context& ctx, const anthropicRequest& request,
    const DeltaCallback& on_delta) const {
  const base::Context limited = ctx.WithTimeout(kAnthropicStreamTimeout);
  const std::string body = encodeAnthropicRequest(request);
  HeaderSet headers = AnthropicHeaders(key_);
  headers[std::string(anthropic_wire::kHeaderAccept)] = {std::string(anthropic_wire::kEventStream)};

  base::Result<std::unique_ptr<platform::http::ResponseStream>> answer = doProviderHTTPRequest(
      limited, "POST", base_url_ + std::string(anthropic_wire::kMessagesPath), headers, body);
  if (!answer) return std::unexpected(answer.error());
  platform::http::ResponseStream& stream = **answer;
  const BodyCloser closer(stream);

  // A failed read: the limit's (or the caller's) cause when the context has ended.
  auto read_failed = [&](const base::Error& error) -> base::Error {
    if (std::optional<base::Error> cause = limited.Cause()) return *std::move(cause);
    return error.Wrap("Anthropic stream failed");
  };

  providerSSEReader events([&stream](std::span<char> buffer) -> base::Result<std::size_t> {
    return stream.Read(buffer);
  });
  anthropicStreamReader reader(on_delta);
  for (;;) {
    base::Result<std::optional<std::string>> event = events.Next();
    if (!event) return std::unexpected(read_failed(event.error()));
    if (!event->has_value()) {
      return std::unexpected(
          read_failed(base::Error(ErrUnexpectedEOF, std::string(ErrUnexpectedEOF.name()))));
    }
    base::Result<bool> done = reader.Apply(**event);
    if (!done) return std::unexpected(done.error());
    if (*done) return reader.response();
  }
}

base::Result<std::vector<AnthropicModel>> AnthropicProvider::GetModels(const base::Context& ctx,
                                                                       int limit) const {
  std::string url = base_url_ + std::string(anthropic_wire::kModelsPath);
  if (limit > 0) url += std::string(anthropic_wire::kLimitQuery) + std::to_string(limit);
  constexpr std::string_view kFailed = "failed to list Anthropic models";
  base::Result<nlohmann::json> answer = getProviderJSON(ctx, url, AnthropicHeaders(key_));
  if (!answer) return base::Wrap(answer, kFailed);

  ModelList list;
  base::Result<entities::json::Document> document = entities::json::Parse(
      answer->dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace));
  if (!document) return base::Wrap(document, kFailed);
  if (base::Result<void> decoded = entities::json::Decode(*document, list, ""); !decoded) {
    return base::Wrap(decoded, kFailed);
  }
  return std::move(list.data);
}

std::unique_ptr<AnthropicProvider> NewAnthropicProvider(std::string_view key) {
  return std::make_unique<AnthropicProvider>(key);
}

}  // namespace providers
