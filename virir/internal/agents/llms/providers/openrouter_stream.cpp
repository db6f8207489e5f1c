#include "virir/internal/agents/llms/providers/openrouter_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/go_format.h"
#include "virir/internal/agents/llms/providers/openrouter_wire.h"

namespace providers {
namespace {

// Token counts come from the server: each is read as at least 0 and at most this, so that sums
// stay exact.
constexpr std::int64_t kMaxTokenCount = std::int64_t{1} << 50;

std::int64_t TokenCount(std::int64_t reported) {
  return std::clamp<std::int64_t>(reported, 0, kMaxTokenCount);
}

std::string ForError(std::string_view value) {
  const base::ValueForError cut = base::CutForError(value);
  return cut.text + cut.note;
}

}  // namespace

base::Result<void> DecodeJson(const entities::json::Document& document, openRouterErrorCode& code,
                              const std::string&) {
  if (document.is_string()) {
    code.text = document.get<std::string>();
  } else if (document.is_number_integer() || document.is_number_unsigned()) {
    code.text = document.dump();
  } else if (!document.is_null()) {
    code.text = document.dump(-1, ' ', false, entities::json::Document::error_handler_t::replace);
  }
  return {};
}

base::Result<void> openRouterStreamReader::Append(std::string& into, std::string& fragment,
                                                  StreamDeltaType type) {
  if (text_.size() + reasoning_.size() + fragment.size() > max_reply_bytes_) {
    return base::Fail(kOpenRouterReplyTooLarge,
                      fmt::format("OpenRouter reply larger than {} bytes", max_reply_bytes_));
  }
  into += fragment;
  if (on_delta_)
    on_delta_(StreamDelta{.Type = type, .Text = std::move(fragment), .HostedTool = nullptr});
  return {};
}

base::Result<bool> openRouterStreamReader::Apply(std::string_view data) {
  if (data == openrouter_wire::kDone) return true;
  openRouterChunk chunk;
  if (base::Result<void> decoded = entities::json::Unmarshal(data, chunk); !decoded) {
    return base::Wrap(decoded, "decode OpenRouter chunk");
  }
  if (chunk.error) {
    return base::Fail(
        kOpenRouterStreamError,
        fmt::format("{} {}: {}", kOpenRouterStreamError.name(), ForError(chunk.error->code.text),
                    ForError(chunk.error->message)));
  }
  for (openRouterChoice& choice : chunk.choices) {
    if (choice.delta.content && !choice.delta.content->empty()) {
      if (auto added = Append(text_, *choice.delta.content, StreamDeltaType::Text); !added) {
        return std::unexpected(added.error());
      }
    }
    if (choice.delta.reasoning && !choice.delta.reasoning->empty()) {
      if (auto added = Append(reasoning_, *choice.delta.reasoning, StreamDeltaType::Thinking);
          !added) {
        return std::unexpected(added.error());
      }
    }
  }
  if (chunk.usage) {
    prompt_tokens_ = TokenCount(chunk.usage->prompt_tokens);
    completion_tokens_ = TokenCount(chunk.usage->completion_tokens);
  }
  return false;
}

}  // namespace providers
