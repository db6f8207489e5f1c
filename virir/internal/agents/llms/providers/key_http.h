#pragma once

// What the clients of the key-only back-ends (xAI Grok, Groq, DeepSeek, Fireworks) share: the
// key and base address they hold, the request with the key as a bearer token through the
// provider transport (its retries included), their error texts, the whole-reply read and the
// model listing procedure.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/http/stream.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/chat_completions_records.h"
#include "virir/internal/agents/llms/providers/chat_completions_stream.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/agents/llms/providers/transport.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/model.h"

namespace providers {

// The time a model listing may take, reading included.
inline constexpr std::chrono::seconds kKeyListingTimeout{30};
// The most bytes of a whole reply (a turn's answer or a listing) read; a longer one fails.
inline constexpr std::size_t kMaxKeyReplyBytes = std::size_t{16} << 20;
// The most bytes of a refused answer's body that its error quotes.
inline constexpr std::size_t kMaxKeyErrorBodyBytes = std::size_t{8} << 10;

// A client that holds the user's key for one vendor (as the launch configuration gave it) and
// the vendor's base address; nothing else, so one client may serve several requests at once.
class KeyClient {
 public:
  // The base address is the value of `base_url_variable` (trimmed, without a trailing "/"),
  // else `default_base_url`.
  KeyClient(std::string api_key, std::string_view base_url_variable,
            std::string_view default_base_url);

  const std::string& api_key() const { return api_key_; }
  const std::string& base_url() const { return base_url_; }

 protected:
  // "Authorization: Bearer <key>".
  HeaderSet authHeaders() const;

 private:
  std::string api_key_;
  std::string base_url_;
};

// Sends the request through doProviderHTTPExchange and returns the final answer, whatever its
// status, with its body open. Errors: "failed to create request: %w" for a request that cannot
// be sent as given (such as a key that is no header value), "failed to make request: %w" when
// the server cannot be reached or the context ends first. With a `vendor`, each failure is also
// logged as "failed to create <vendor> request: %v" or "failed to make <vendor> request: %v".
base::Result<std::unique_ptr<platform::http::ResponseStream>> sendKeyProviderRequest(
    const base::Context& ctx, std::string_view method, std::string_view url,
    const HeaderSet& headers, std::string_view body, std::string_view vendor = {});

// How a streamed chat turn of one vendor is read and logged.
struct keyChatStream {
  std::string_view vendor;      // "DeepSeek": "failed to make DeepSeek request: ..." and
                                // "DeepSeek HTTP error: <status>"
  std::string_view stream_tag;  // "deepseek": "deepseek stream err: ..."
  chatStreamFraming framing;
  std::size_t initial_buffer = 0;
  std::size_t max_line = 0;
};

// Posts `body` to `url` within `timeout` for the whole exchange, stream included, and hands the
// JSON text of each chunk to `on_chunk` in arrival order until "[DONE]" or the end of the body.
// Errors: those of sendKeyProviderRequest, "HTTP error %d: %s" for a status other than 200, and
// a read error of the stream unchanged (kEventLineTooLong for a line over the bound); each is
// logged first.
base::Result<void> streamKeyProviderChat(const base::Context& ctx, std::chrono::seconds timeout,
                                         std::string_view url, const HeaderSet& headers,
                                         std::string_view body, const keyChatStream& stream,
                                         const std::function<void(std::string_view)>& on_chunk);

// Logs "failed to parse <vendor> stream chunk: <error>".
void logKeyChatChunkError(std::string_view vendor, const base::Error& error);

// What a streamed chat turn gave: the answer and the reasoning, and the last usage reported.
template <typename Usage>
struct keyChatTurn {
  chatStreamText text;
  Usage usage;
};

// streamKeyProviderChat with each chunk decoded as a chatCompletionsChunk<Usage>: its first
// choice's reasoning then content fragment go to the turn and to `on_delta` (may be empty), and
// its usage replaces the earlier one. An undecodable chunk is logged (logKeyChatChunkError) and
// skipped. Errors: those of streamKeyProviderChat.
template <typename Usage>
base::Result<keyChatTurn<Usage>> streamKeyChatTurn(const base::Context& ctx,
                                                   std::chrono::seconds timeout,
                                                   std::string_view url, const HeaderSet& headers,
                                                   std::string_view body,
                                                   const keyChatStream& stream,
                                                   const DeltaCallback& on_delta) {
  keyChatTurn<Usage> turn;
  base::Result<void> streamed =
      streamKeyProviderChat(ctx, timeout, url, headers, body, stream, [&](std::string_view data) {
        chatCompletionsChunk<Usage> chunk;
        if (base::Result<void> decoded = entities::json::Unmarshal(data, chunk); !decoded) {
          logKeyChatChunkError(stream.vendor, decoded.error());
          return;
        }
        if (!chunk.Choices.empty()) {
          const chatCompletionsDelta& delta = chunk.Choices.front().Delta;
          appendChatStreamDelta(turn.text, delta.ReasoningContent, delta.Content, on_delta);
        }
        if (chunk.Usage) turn.usage = *chunk.Usage;
      });
  if (!streamed) return std::unexpected(streamed.error());
  return turn;
}

// The cost of a chat turn's usage at the catalogue model's prices (may be null), finalised
// with the model's raw name (no cache counts).
entities::LLMCost chatCompletionsCost(const chatCompletionsUsage& usage,
                                      const entities::Model* model);

// "HTTP error %d: %s" with the answer's status and its body (the first kMaxKeyErrorBodyBytes,
// cut back to a code point boundary).
base::Error keyProviderHTTPError(platform::http::ResponseStream& answer);

// The whole body, at most kMaxKeyReplyBytes: "failed to read response: %w".
base::Result<std::string> readKeyProviderReply(platform::http::ResponseStream& answer);

// `text` decoded into `record` (unknown members ignored): "failed to parse response: %w".
template <typename T>
base::Result<void> parseKeyProviderReply(std::string_view text, T& record) {
  if (base::Result<void> decoded = entities::json::Unmarshal(text, record); !decoded) {
    return base::Wrap(decoded, "failed to parse response");
  }
  return {};
}

// The whole reply of a GET to `url` with `headers` within kKeyListingTimeout; status 200 is
// required. Errors as above.
base::Result<std::string> getKeyProviderListing(const base::Context& ctx, std::string_view url,
                                                const HeaderSet& headers);

// A model listing: the "data" list of the reply of getKeyProviderListing, unchanged.
template <typename Model>
struct keyModelListing {
  std::string Object;
  std::vector<Model> Data;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("object", s.Object);
    v("data", s.Data);
  }
};
template <typename Model>
base::Result<std::vector<Model>> listKeyProviderModels(const base::Context& ctx,
                                                       std::string_view url,
                                                       const HeaderSet& headers) {
  base::Result<std::string> reply = getKeyProviderListing(ctx, url, headers);
  if (!reply) return std::unexpected(reply.error());
  keyModelListing<Model> listing;
  if (base::Result<void> parsed = parseKeyProviderReply(*reply, listing); !parsed) {
    return std::unexpected(parsed.error());
  }
  return std::move(listing.Data);
}

// A 32-bit setting as the JSON number of its shortest decimal form (0.7, not 0.699999988).
double float32ForJSON(float value);

}  // namespace providers
