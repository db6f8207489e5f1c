#include "virir/internal/agents/llms/providers/key_http.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "base/utf8.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/chat_completions_wire.h"
#include "virir/internal/agents/llms/providers/costs.h"

namespace providers {
namespace {

// Reads at most `limit` bytes of the body: the bytes, and whether the body went on past them.
base::Result<std::pair<std::string, bool>> ReadUpTo(platform::http::ResponseStream& answer,
                                                    std::size_t limit) {
  constexpr std::size_t kPiece = 64 << 10;
  std::string text;
  for (;;) {
    const std::size_t size = text.size();
    // One byte past the limit tells whether more follows.
    const std::size_t want = std::min(kPiece, limit + 1 - size);
    text.resize(size + want);
    base::Result<std::size_t> n = answer.Read(std::span<char>(text.data() + size, want));
    if (!n) return std::unexpected(n.error());
    text.resize(size + *n);
    if (*n == 0) return std::pair{std::move(text), false};
    if (text.size() > limit) {
      text.resize(limit);
      return std::pair{std::move(text), true};
    }
  }
}

}  // namespace

KeyClient::KeyClient(std::string api_key, std::string_view base_url_variable,
                     std::string_view default_base_url)
    : api_key_(std::move(api_key)),
      base_url_(providerBaseURL(base_url_variable, default_base_url)) {}

HeaderSet KeyClient::authHeaders() const {
  HeaderSet headers;
  SetHeader(headers, chat_wire::kHeaderAuthorization,
            std::string(chat_wire::kBearerPrefix) + api_key_);
  return headers;
}

base::Result<std::unique_ptr<platform::http::ResponseStream>> sendKeyProviderRequest(
    const base::Context& ctx, std::string_view method, std::string_view url,
    const HeaderSet& headers, std::string_view body, std::string_view vendor) {
  auto answer = doProviderHTTPExchange(ctx, method, url, headers, body);
  if (!answer) {
    const bool unsendable = answer.error().Is(platform::http::kBadRequest);
    if (!vendor.empty()) {
      core::log::Print(fmt::format("failed to {} {} request: {}", unsendable ? "create" : "make",
                                   vendor, answer.error().message()));
    }
    return base::Wrap(answer, unsendable ? "failed to create request" : "failed to make request");
  }
  return answer;
}

base::Result<void> streamKeyProviderChat(const base::Context& ctx, std::chrono::seconds timeout,
                                         std::string_view url, const HeaderSet& headers,
                                         std::string_view body, const keyChatStream& stream,
                                         const std::function<void(std::string_view)>& on_chunk) {
  const base::Context limited = ctx.WithTimeout(timeout);
  auto answer = sendKeyProviderRequest(limited, "POST", url, headers, body, stream.vendor);
  if (!answer) return std::unexpected(answer.error());
  platform::http::ResponseStream& reply = **answer;
  const bodyCloser closer(reply);
  if (const int status = reply.head().status; status != 200) {
    core::log::Print(fmt::format("{} HTTP error: {}", stream.vendor, status));
    return std::unexpected(keyProviderHTTPError(reply));
  }
  chatCompletionsStream chunks(
      [&reply](std::span<char> buffer) -> base::Result<std::size_t> { return reply.Read(buffer); },
      stream.framing, stream.initial_buffer, stream.max_line);
  for (;;) {
    base::Result<std::optional<std::string_view>> chunk = chunks.NextChunk();
    if (!chunk) {
      core::log::Print(
          fmt::format("{} stream err: {}", stream.stream_tag, chunk.error().message()));
      return std::unexpected(chunk.error());
    }
    if (!*chunk) return {};
    on_chunk(**chunk);
  }
}

void logKeyChatChunkError(std::string_view vendor, const base::Error& error) {
  core::log::Print(fmt::format("failed to parse {} stream chunk: {}", vendor, error.message()));
}

entities::LLMCost chatCompletionsCost(const chatCompletionsUsage& usage,
                                      const entities::Model* model) {
  return inputOutputCost(usage.PromptTokens, usage.CompletionTokens, model,
                         model != nullptr ? model->RawModelName : "");
}

base::Error keyProviderHTTPError(platform::http::ResponseStream& answer) {
  std::string body;
  // A body that fails to read is left out: the status is the error's news.
  if (auto read = ReadUpTo(answer, kMaxKeyErrorBodyBytes + 3)) body = std::move(read->first);
  body.resize(base::BoundaryAtOrBefore(body, kMaxKeyErrorBodyBytes));
  return base::Error("HTTP error " + std::to_string(answer.head().status) + ": " + body);
}

base::Result<std::string> readKeyProviderReply(platform::http::ResponseStream& answer) {
  auto read = ReadUpTo(answer, kMaxKeyReplyBytes);
  if (!read) return std::unexpected(read.error().Wrap("failed to read response"));
  if (read->second) {
    return base::Fail("failed to read response: the reply is larger than " +
                      std::to_string(kMaxKeyReplyBytes) + " bytes");
  }
  return std::move(read->first);
}

base::Result<std::string> getKeyProviderListing(const base::Context& ctx, std::string_view url,
                                                const HeaderSet& headers) {
  const base::Context limited = ctx.WithTimeout(kKeyListingTimeout);
  auto answer = sendKeyProviderRequest(limited, "GET", url, headers, {});
  if (!answer) return std::unexpected(answer.error());
  const bodyCloser closer(**answer);
  if ((*answer)->head().status != 200) return std::unexpected(keyProviderHTTPError(**answer));
  return readKeyProviderReply(**answer);
}

double float32ForJSON(float value) {
  char digits[32];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  if (written.ec != std::errc()) return static_cast<double>(value);
  *written.ptr = '\0';
  return std::strtod(digits, nullptr);
}

}  // namespace providers
