#pragma once

// The records of a streamed OpenAI-style chat completion that several vendors send alike: a
// chunk with its choices' deltas and, in the last chunk, the usage in the vendor's own shape.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace providers {

// A choice's fragment; a member given as null stays empty.
struct chatCompletionsDelta {
  std::string Role;
  std::string Content;
  std::string ReasoningContent;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("role", s.Role);
    v("content", s.Content);
    v("reasoning_content", s.ReasoningContent);
  }
};

struct chatCompletionsChoice {
  int Index = 0;
  chatCompletionsDelta Delta;
  std::optional<std::string> FinishReason;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("index", s.Index);
    v("delta", s.Delta);
    v("finish_reason", s.FinishReason);
  }
};

// The token counts every such vendor reports.
struct chatCompletionsUsage {
  std::int64_t PromptTokens = 0;
  std::int64_t CompletionTokens = 0;
  std::int64_t TotalTokens = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("prompt_tokens", s.PromptTokens);
    v("completion_tokens", s.CompletionTokens);
    v("total_tokens", s.TotalTokens);
  }
};

// One event of the stream.
template <typename UsageRecord>
struct chatCompletionsChunk {
  std::string ID;
  std::string Object;
  std::int64_t Created = 0;
  std::string Model;
  std::vector<chatCompletionsChoice> Choices;
  std::optional<UsageRecord> Usage;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("object", s.Object);
    v("created", s.Created);
    v("model", s.Model);
    v("choices", s.Choices);
    v("usage", s.Usage);
  }
};

}  // namespace providers
