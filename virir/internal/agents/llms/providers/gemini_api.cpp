#include "virir/internal/agents/llms/providers/gemini_api.h"

#include <span>
#include <utility>

#include "base/text.h"
#include "platform/http/escape.h"
#include "platform/http/stream.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/gemini_content.h"
#include "virir/internal/agents/llms/providers/gemini_wire.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {
namespace {

namespace wire = gemini_wire;

// The largest answer to a cached-content creation that is read.
constexpr std::size_t kMaxCacheAnswer = 1 << 20;

HeaderSet KeyHeaders(const std::string& key) {
  HeaderSet headers;
  SetHeader(headers, wire::kHeaderAPIKey, key);
  return headers;
}

// The whole body, failing once it grows beyond `limit`.
base::Result<std::string> ReadBody(platform::http::ResponseStream& stream, std::size_t limit) {
  std::string body;
  char buffer[16 << 10];
  for (;;) {
    base::Result<std::size_t> n = stream.Read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return body;
    if (body.size() + *n > limit) {
      return base::Fail("answer larger than " + std::to_string(limit) + " bytes");
    }
    body.append(buffer, *n);
  }
}

std::int64_t Count(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return 0;
  if (found->is_number_unsigned()) {
    const auto count = found->get<std::uint64_t>();
    return count > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(count);
  }
  return found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

std::string Text(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

GeminiModel ListedModel(const nlohmann::json& entry) {
  GeminiModel model;
  model.Name = Text(entry, wire::kName);
  model.DisplayName = Text(entry, wire::kDisplayName);
  model.Description = Text(entry, wire::kDescription);
  model.InputTokenLimit = Count(entry, wire::kInputTokenLimit);
  model.OutputTokenLimit = Count(entry, wire::kOutputTokenLimit);
  if (const auto methods = entry.find(wire::kSupportedGenerationMethods);
      methods != entry.end() && methods->is_array()) {
    for (const nlohmann::json& method : *methods) {
      if (method.is_string()) model.SupportedActions.push_back(method.get<std::string>());
    }
  }
  return model;
}

}  // namespace

std::string GeminiAPIClient::ModelPath(std::string_view model) {
  if (model.starts_with(wire::kModelPrefix)) model.remove_prefix(wire::kModelPrefix.size());
  return std::string(wire::kModelPrefix) + platform::http::PathSegmentEscape(model);
}

base::Result<std::string> GeminiAPIClient::CreateCachedContent(
    const base::Context& ctx, const nlohmann::json& request) const {
  const base::Context limited = ctx.WithTimeout(kGeminiCacheTimeout);
  auto answer = doProviderHTTPRequest(
      limited, "POST", base_url_ + std::string(wire::kCachedContentsPath), KeyHeaders(api_key_),
      request.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace));
  if (!answer) return std::unexpected(answer.error());
  const bodyCloser closer(**answer);
  base::Result<std::string> body = ReadBody(**answer, kMaxCacheAnswer);
  if (!body) {
    if (std::optional<base::Error> cause = limited.Cause()) return std::unexpected(*cause);
    return base::Wrap(body, "read Gemini cached content");
  }
  const nlohmann::json cached = nlohmann::json::parse(*body, nullptr, /*allow_exceptions=*/false);
  const std::string name = cached.is_object() ? Text(cached, wire::kName) : std::string();
  if (name.empty()) return base::Fail("Gemini cached content has no name");
  return name;
}

void GeminiAPIClient::StreamGenerateContent(const base::Context& ctx, std::string_view model,
                                            const nlohmann::json& request,
                                            const ChunkHandler& on_item) const {
  const base::Context limited = ctx.WithTimeout(kGeminiStreamTimeout);
  const std::string url = base_url_ + "/" + ModelPath(model) +
                          std::string(wire::kStreamGenerateContent) +
                          std::string(wire::kAltSSEQuery);
  auto answer = doProviderHTTPRequest(
      limited, "POST", url, KeyHeaders(api_key_),
      request.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace));
  if (!answer) {
    on_item(std::unexpected(answer.error()));
    return;
  }
  platform::http::ResponseStream& stream = **answer;
  const bodyCloser closer(stream);
  providerSSEReader events([&stream](std::span<char> buffer) -> base::Result<std::size_t> {
    return stream.Read(buffer);
  });
  for (;;) {
    base::Result<std::optional<std::string>> event = events.Next();
    if (!event) {
      std::optional<base::Error> cause = limited.Cause();
      on_item(
          std::unexpected(cause ? *std::move(cause) : event.error().Wrap("Gemini stream failed")));
      return;
    }
    if (!event->has_value()) return;
    const base::Result<GeminiChunk> chunk = decodeGeminiChunk(**event);
    if (!on_item(chunk) || !chunk) return;
  }
}

void GeminiAPIClient::ListModels(const base::Context& ctx, const ModelHandler& on_item) const {
  std::string token;
  for (int page = 0;; ++page) {
    if (page >= kGeminiMaxModelPages) {
      on_item(base::Fail("the listing did not end after " + std::to_string(kGeminiMaxModelPages) +
                         " pages"));
      return;
    }
    std::string url = base_url_ + std::string(wire::kModelsPath) +
                      std::string(wire::kPageSizeQuery) + std::string(wire::kPageSize);
    if (!token.empty()) {
      url += std::string(wire::kPageTokenQuery) + platform::http::QueryEscape(token);
    }
    base::Result<nlohmann::json> listing = getProviderJSON(ctx, url, KeyHeaders(api_key_));
    if (!listing) {
      on_item(std::unexpected(listing.error()));
      return;
    }
    if (!listing->is_object()) {
      on_item(base::Fail("the listing is not a JSON object"));
      return;
    }
    if (const auto models = listing->find(wire::kModels);
        models != listing->end() && models->is_array()) {
      for (const nlohmann::json& entry : *models) {
        if (!entry.is_object()) continue;
        if (!on_item(ListedModel(entry))) return;
      }
    }
    token = Text(*listing, wire::kNextPageToken);
    if (token.empty()) return;
  }
}

base::Result<std::unique_ptr<GeminiAPIClient>> NewGeminiAPIClient(std::string_view key) {
  const std::string_view trimmed = base::TrimSpace(key);
  if (trimmed.empty()) return base::Fail("Gemini API key is blank");
  if (base::HasControlCharacter(trimmed, false)) {
    return base::Fail("Gemini API key holds a control character");
  }
  return std::unique_ptr<GeminiAPIClient>(new GeminiAPIClient(
      std::string(trimmed),
      providerBaseURL(gemini_wire::kBaseURLVariable, gemini_wire::kDefaultBaseURL) +
          std::string(gemini_wire::kVersionPath)));
}

}  // namespace providers
