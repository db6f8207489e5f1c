#pragma once

// A model for tests: an LLM manager that answers from a script instead of a provider.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "virir/internal/agents/llms/manager.h"
#include "virir/internal/agents/llms/models.h"

namespace testkit {

// Answers each send with the next scripted reply (the last one repeats), delivering its deltas
// through the callback and filling the conversation as a provider client does; records every
// call. Safe to use from any number of threads; callbacks run without its lock held.
class ScriptedLLMManager final : public llms::LLMManager {
 public:
  struct Reply {
    // Delivered in order through the delta callback before the send returns.
    std::vector<providers::StreamDelta> deltas;
    // Set as the conversation's Response and Thinking.
    std::string text;
    std::string thinking;
    entities::Ref<entities::LLMCost> cost;
    // When set, the send fails with it: the conversation gets Status "PROVIDER_API_ERROR" and
    // the error's text as ErrorMessage, and no response.
    std::optional<base::Error> error;
    // When set, the send waits after its deltas until its context ends, then fails with the
    // context's error (or `error`).
    bool block_until_cancelled = false;
  };

  enum class CallKind { kSendPrompt, kSendPromptWithMessages, kPrepare };
  struct Call {
    CallKind kind;
    std::string conversation_id;
    std::string prompt;
    std::string provider;
    // The earlier messages the send went out with.
    std::vector<entities::ChatMessage> messages;
  };

  // `session` (may be null: no step messages) gives SendPrompt its earlier messages.
  explicit ScriptedLLMManager(llms::LLMSessionInfo* session = nullptr) : session_(session) {}

  void AddReply(Reply reply);
  // A reply whose text is `text`.
  void AddTextReply(std::string text);
  // The catalogue of `catalogue()` and the local models of GetOllamaModels.
  void SetCatalogue(std::vector<entities::Model> models);
  void SetLocalModels(base::Result<std::vector<llms::LocalModel>> models);

  // The scripted catalogue as llms::LoadModels takes it.
  llms::CatalogueSource catalogue() const;
  std::vector<Call> calls() const;
  bool closed() const;

  base::Result<void> SendPrompt(const base::Context& ctx, entities::LLMConversation& conversation,
                                const providers::DeltaCallback& on_delta) override;
  base::Result<void> SendPromptWithMessages(const base::Context& ctx,
                                            const std::vector<entities::ChatMessage>& messages,
                                            entities::LLMConversation& conversation,
                                            const providers::DeltaCallback& on_delta) override;
  base::Result<void> Prepare(const base::Context& ctx,
                             entities::LLMConversation& conversation) override;
  void Close() override;
  base::Result<std::vector<llms::LocalModel>> GetOllamaModels(const base::Context& ctx) override;

 private:
  base::Result<void> Answer(const base::Context& ctx, CallKind kind,
                            const std::vector<entities::ChatMessage>& messages,
                            entities::LLMConversation& conversation,
                            const providers::DeltaCallback& on_delta);

  llms::LLMSessionInfo* session_;
  mutable std::mutex mu_;
  std::deque<Reply> replies_;
  std::vector<entities::Model> catalogue_;
  base::Result<std::vector<llms::LocalModel>> local_models_ = std::vector<llms::LocalModel>();
  std::vector<Call> calls_;
  bool closed_ = false;
};

}  // namespace testkit
