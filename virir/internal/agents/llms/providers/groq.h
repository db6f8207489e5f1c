#pragma once

// The Groq client: one turn of plain text through Groq's OpenAI-compatible chat completions,
// answered whole, and the account's model listing.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/chat_completions_records.h"
#include "virir/internal/agents/llms/providers/key_http.h"
#include "virir/internal/entities/conversation.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The time one turn may take, sending and reading included.
inline constexpr std::chrono::seconds kGroqTurnTimeout{60};
// The answer's length bound sent with every turn.
inline constexpr int kGroqMaxCompletionTokens = 8192;

struct GroqMessage {
  std::string Role;
  std::string Content;
  std::string Reasoning;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("role", s.Role);
    v("content", s.Content);
    v("reasoning", s.Reasoning);
  }
};

struct GroqChoice {
  int Index = 0;
  GroqMessage Message;
  std::string FinishReason;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("index", s.Index);
    v("message", s.Message);
    v("finish_reason", s.FinishReason);
  }
};

// A turn's reply.
struct GroqChatCompletionResponse {
  std::string ID;
  std::string Object;
  std::int64_t Created = 0;
  std::string Model;
  std::vector<GroqChoice> Choices;
  chatCompletionsUsage Usage;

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

struct GroqModel {
  std::string ID;
  std::string Object;
  std::int64_t Created = 0;
  std::string OwnedBy;
  bool Active = false;
  int ContextWindow = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("object", s.Object);
    v("created", s.Created);
    v("owned_by", s.OwnedBy);
    v("active", s.Active);
    v("context_window", s.ContextWindow);
  }
};
using GroqModelsResponse = keyModelListing<GroqModel>;

class GroqProvider : public KeyClient {
 public:
  // The base address is GROQ_BASE_URL, else Groq's public API.
  explicit GroqProvider(std::string api_key);

  // One whole turn within kGroqTurnTimeout: the system prompt, the texts of the step's
  // messages and the prompt (attachments are never sent), the model, temperature and reasoning
  // effort of the conversation's Groq settings. On success sets the conversation's Response
  // (answer and reasoning) and Cost; on failure leaves them alone and logs the failure.
  // Errors: "Groq request needs a prompt and Groq model settings", those of key_http.h, "empty
  // response from Groq".
  base::Result<void> HandleGroqRequest(const base::Context& ctx,
                                       const std::vector<entities::ChatMessage>& messages,
                                       entities::LLMConversation& conversation,
                                       zeru::DocumentsService* documents);

  // The account's models, unchanged, within 30 s.
  base::Result<std::vector<GroqModel>> GetModels(const base::Context& ctx) const;

 private:
  base::Result<GroqChatCompletionResponse> complete(const base::Context& ctx,
                                                    const std::string& body) const;
};

}  // namespace providers
