#include "virir/internal/agents/llms/providers/anthropic_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/go_format.h"
#include "virir/internal/agents/llms/providers/anthropic_wire.h"
#include "virir/internal/agents/llms/providers/costs.h"

namespace providers {
namespace {

constexpr float kCacheWriteFallbackFactor = 1.25F;
constexpr float kCacheReadFallbackFactor = 0.1F;

// Token counts come from the server: each is read as at least 0 and at most this, so that sums
// and differences of them stay exact.
constexpr std::int64_t kMaxTokenCount = std::int64_t{1} << 50;

std::int64_t TokenCount(std::int64_t reported) {
  return std::clamp<std::int64_t>(reported, 0, kMaxTokenCount);
}

std::string ForError(std::string_view value) {
  const base::ValueForError cut = base::CutForError(value);
  return cut.text + cut.note;
}

}  // namespace

base::Result<void> DecodeJson(const entities::json::Document& document, anthropicRawJSON& raw,
                              const std::string&) {
  raw.value = document;
  return {};
}

base::Result<bool> anthropicStreamReader::Apply(std::string_view data) {
  base::Result<entities::json::Document> document = entities::json::Parse(data);
  if (!document) return std::unexpected(document.error());
  anthropicStreamEvent event;
  if (base::Result<void> decoded = entities::json::Decode(*document, event, ""); !decoded) {
    return std::unexpected(decoded.error());
  }

  auto grow = [&](std::size_t added) -> base::Result<void> {
    bytes_ += added;
    if (bytes_ > max_reply_bytes_) {
      return base::Fail(kAnthropicReplyTooLarge,
                        fmt::format("Anthropic reply larger than {} bytes", max_reply_bytes_));
    }
    return {};
  };

  if (event.type == anthropic_wire::kEventMessageStart) {
    response_.usage = event.message.usage;
    started_ = true;
  } else if (event.type == anthropic_wire::kEventContentBlockStart) {
    const std::size_t added = event.content_block.thinking.size() +
                              (event.content_block.text ? event.content_block.text->size() : 0);
    if (base::Result<void> grown = grow(added); !grown) return std::unexpected(grown.error());
    blocks_.insert_or_assign(event.index, std::move(event.content_block));
    if (blocks_.size() > kAnthropicMaxContentBlocks) {
      return base::Fail(kAnthropicReplyTooLarge,
                        fmt::format("Anthropic reply with more than {} content blocks",
                                    kAnthropicMaxContentBlocks));
    }
  } else if (event.type == anthropic_wire::kEventContentBlockDelta) {
    const bool text = event.delta.type == anthropic_wire::kDeltaText;
    const bool thinking = event.delta.type == anthropic_wire::kDeltaThinking;
    if (text || thinking) {
      const std::string& fragment = text ? event.delta.text : event.delta.thinking;
      if (base::Result<void> grown = grow(fragment.size()); !grown) {
        return std::unexpected(grown.error());
      }
      if (!blocks_.contains(event.index) && blocks_.size() >= kAnthropicMaxContentBlocks) {
        return base::Fail(kAnthropicReplyTooLarge,
                          fmt::format("Anthropic reply with more than {} content blocks",
                                      kAnthropicMaxContentBlocks));
      }
      anthropicContentBlock& block = blocks_[event.index];
      if (text) {
        if (!block.text) block.text.emplace();
        block.text->append(fragment);
      } else {
        block.thinking.append(fragment);
      }
      if (on_delta_) {
        on_delta_(StreamDelta{.Type = text ? StreamDeltaType::Text : StreamDeltaType::Thinking,
                              .Text = fragment,
                              .HostedTool = nullptr});
      }
    }
  } else if (event.type == anthropic_wire::kEventMessageDelta) {
    if (event.usage.value) {
      if (base::Result<void> decoded =
              entities::json::Decode(*event.usage.value, response_.usage, "usage");
          !decoded) {
        return std::unexpected(decoded.error());
      }
    }
  } else if (event.type == anthropic_wire::kEventError) {
    return base::Fail(fmt::format("Anthropic stream error ({}): {}", ForError(event.error.type),
                                  ForError(event.error.message)));
  } else if (event.type == anthropic_wire::kEventMessageStop) {
    if (!started_) return base::Fail("Anthropic stream ended without message_start");
    response_.content.clear();
    response_.content.reserve(blocks_.size());
    for (auto& [index, block] : blocks_) response_.content.push_back(std::move(block));
    blocks_.clear();
    return true;
  }
  return false;
}

entities::LLMResponse anthropicLLMResponse(const anthropicResponse& response) {
  entities::LLMResponse out;
  for (const anthropicContentBlock& block : response.content) {
    if (block.type == anthropic_wire::kBlockText && block.text) {
      out.Response += *block.text;
    } else if (block.type == anthropic_wire::kBlockThinking) {
      out.Thinking += block.thinking;
    }
  }
  return out;
}

entities::LLMCost anthropicCost(const anthropicUsage& usage, const entities::Model* model) {
  const std::int64_t input = TokenCount(usage.input_tokens);
  const std::int64_t output = TokenCount(usage.output_tokens);
  const std::int64_t write = TokenCount(usage.cache_creation_input_tokens);
  const std::int64_t read = TokenCount(usage.cache_read_input_tokens);
  const std::int64_t total = write + input + read;

  const float input_cost = inputCostUSD(input, total, model);
  const float output_cost = outputCostUSD(output, total, model);
  const float write_cost =
      cacheCreationInputCostUSD(write, total, model, kCacheWriteFallbackFactor);
  const float read_cost = cacheReadInputCostUSD(read, total, model, kCacheReadFallbackFactor);

  entities::LLMCost cost;
  cost.InputTokens = total;
  cost.OutputTokens = output;
  cost.InputCostUSD = write_cost + input_cost + read_cost;
  cost.OutputCostUSD = output_cost;
  cost.TotalCostUSD = cost.InputCostUSD + output_cost;
  cost.CacheCreationInputTokens = write;
  cost.CacheReadInputTokens = read;
  cost.CacheCreationInputCostUSD = write_cost;
  cost.CacheReadInputCostUSD = read_cost;
  finalizeCostEstimate(&cost, model, total, model != nullptr ? model->RawModelName : "", {});
  return cost;
}

}  // namespace providers
