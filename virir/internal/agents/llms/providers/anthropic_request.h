#pragma once

// The body of one Anthropic Messages request: the step's history and the prompt turned into
// messages with prompt-cache marks, the system prompt, and the reasoning options with the
// output limit they call for. Pure apart from fetching attachments through the resolver.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace media {
class Resolver;
}

namespace providers {

// The output limit of a request without reasoning options.
inline constexpr std::int64_t kAnthropicDefaultMaxTokens = 20'000;
// The output limit of a request with a reasoning effort.
inline constexpr std::int64_t kAnthropicEffortMaxTokens = 64'000;
// Room for the answer beyond a thinking budget.
inline constexpr std::int64_t kAnthropicThinkingAnswerTokens = 8'000;
// Prompt caching needs at least this many history messages.
inline constexpr std::size_t kAnthropicCacheMinMessages = 4;
// A system prompt is marked for caching only when it is longer than this (bytes).
inline constexpr std::size_t kAnthropicSystemCacheMinBytes = 4'500;

struct anthropicCacheControl {
  std::string type;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
  }
};

// Where the bytes of an image or document block come from: inline base64 data, or an address.
struct anthropicSource {
  std::string type;  // "base64" or "url"
  std::string media_type;
  std::string data;
  std::string url;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("media_type", s.media_type);
    v("data", s.data);
    v("url", s.url);
  }
};

struct anthropicContentBlock {
  std::string type;
  std::optional<std::string> text;  // written whenever present, even empty
  std::string thinking;             // omitted when empty
  std::optional<anthropicSource> source;
  std::optional<anthropicCacheControl> cache_control;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("text", s.text);
    v("thinking", s.thinking);
    v("source", s.source);
    v("cache_control", s.cache_control);
  }
};

struct anthropicMessage {
  std::string role;  // "user" or "assistant"
  std::vector<anthropicContentBlock> content;
};

struct anthropicThinking {
  std::string type;                // "adaptive" or "enabled"
  std::string display;             // omitted when empty
  std::int64_t budget_tokens = 0;  // omitted when 0
};

struct anthropicRequest {
  std::string model;
  std::vector<anthropicMessage> messages;
  std::vector<anthropicContentBlock> system;  // omitted when empty
  std::int64_t max_tokens = kAnthropicDefaultMaxTokens;
  std::optional<anthropicThinking> thinking;
  std::map<std::string, std::string> output_config;  // omitted when empty
  bool stream = true;
};

// One attachment as an "image" or "document" block: inline data, else its URL, else its media
// id through `resolver`. Nothing (after a "[multimodal] ..." log line where it had a media id)
// when none of these gives bytes or an address.
std::optional<anthropicContentBlock> attachmentToAnthropicBlock(
    const base::Context& ctx, const entities::AttachmentPart* attachment,
    media::Resolver* resolver);

// A "text" block holding `text`, then one block per model attachment (images and PDFs) of
// `content` that can be sent.
std::vector<anthropicContentBlock> chatMessageToAnthropicBlocks(
    const base::Context& ctx, const std::string& text, const entities::MultimodalContent* content,
    media::Resolver* resolver);

// The history as messages, without cache marks: "user" stays "user", "virir" becomes
// "assistant", any other role is left out.
std::vector<anthropicMessage> convertMessagesToAnthropic(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    media::Resolver* resolver);

// The whole request: the history (its last message marked for caching when caching is on),
// the prompt as the final user message, the system prompt `system_text` (marked when caching is
// on and it is longer than kAnthropicSystemCacheMinBytes), and the reasoning options of
// `metadata`.
anthropicRequest buildAnthropicRequest(const base::Context& ctx,
                                       const std::vector<entities::ChatMessage>& messages,
                                       const entities::LLMPrompt& prompt,
                                       const entities::AnthropicModelMetadata& metadata,
                                       std::string_view system_text, media::Resolver* resolver);

// The request's JSON text, compact, keys in their documented order; text that is not valid
// UTF-8 is sent with U+FFFD in place of the faulty bytes.
std::string encodeAnthropicRequest(const anthropicRequest& request);

}  // namespace providers
