#include "testkit/scripted_llm_manager.h"

#include <condition_variable>

#include "virir/internal/entities/time.h"

namespace testkit {

void ScriptedLLMManager::AddReply(Reply reply) {
  std::lock_guard lock(mu_);
  replies_.push_back(std::move(reply));
}

void ScriptedLLMManager::AddTextReply(std::string text) {
  Reply reply;
  reply.text = std::move(text);
  AddReply(std::move(reply));
}

void ScriptedLLMManager::SetCatalogue(std::vector<entities::Model> models) {
  std::lock_guard lock(mu_);
  catalogue_ = std::move(models);
}

void ScriptedLLMManager::SetLocalModels(base::Result<std::vector<llms::LocalModel>> models) {
  std::lock_guard lock(mu_);
  local_models_ = std::move(models);
}

llms::CatalogueSource ScriptedLLMManager::catalogue() const {
  return [this](const base::Context&) -> base::Result<std::vector<entities::Model>> {
    std::lock_guard lock(mu_);
    return catalogue_;
  };
}

std::vector<ScriptedLLMManager::Call> ScriptedLLMManager::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

bool ScriptedLLMManager::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

base::Result<void> ScriptedLLMManager::SendPrompt(const base::Context& ctx,
                                                  entities::LLMConversation& conversation,
                                                  const providers::DeltaCallback& on_delta) {
  const std::vector<entities::ChatMessage> messages = session_ != nullptr
                                                          ? session_->GetSessionStepMessages()
                                                          : std::vector<entities::ChatMessage>();
  return Answer(ctx, CallKind::kSendPrompt, messages, conversation, on_delta);
}

base::Result<void> ScriptedLLMManager::SendPromptWithMessages(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, const providers::DeltaCallback& on_delta) {
  return Answer(ctx, CallKind::kSendPromptWithMessages, messages, conversation, on_delta);
}

base::Result<void> ScriptedLLMManager::Prepare(const base::Context&,
                                               entities::LLMConversation& conversation) {
  if (!conversation.Prompt || !conversation.Model) {
    return base::Fail(std::string(llms::kPromptAndModelRequired));
  }
  std::lock_guard lock(mu_);
  calls_.push_back({CallKind::kPrepare,
                    conversation.ID,
                    conversation.Prompt->Prompt,
                    llms::ConversationProvider(conversation),
                    {}});
  return {};
}

void ScriptedLLMManager::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
}

base::Result<std::vector<llms::LocalModel>> ScriptedLLMManager::GetOllamaModels(
    const base::Context&) {
  std::lock_guard lock(mu_);
  return local_models_;
}

base::Result<void> ScriptedLLMManager::Answer(const base::Context& ctx, CallKind kind,
                                              const std::vector<entities::ChatMessage>& messages,
                                              entities::LLMConversation& conversation,
                                              const providers::DeltaCallback& on_delta) {
  if (!conversation.Prompt || !conversation.Model) {
    return base::Fail(std::string(llms::kPromptAndModelRequired));
  }
  conversation.Prompt->PreviousMessagesCount = static_cast<std::int32_t>(messages.size());
  std::optional<Reply> reply;
  {
    std::lock_guard lock(mu_);
    calls_.push_back({kind, conversation.ID, conversation.Prompt->Prompt,
                      llms::ConversationProvider(conversation), messages});
    if (!replies_.empty()) {
      reply = replies_.front();
      if (replies_.size() > 1) replies_.pop_front();
    }
  }
  conversation.UpdatedAt = entities::Time::Now().UnixSeconds();
  if (!reply) {
    reply.emplace();
    reply->error = base::Error("scripted LLM manager: no reply scripted");
  }
  if (on_delta) {
    for (const providers::StreamDelta& delta : reply->deltas) on_delta(delta);
  }
  if (reply->block_until_cancelled) {
    std::mutex wait_mu;
    std::condition_variable never;
    std::unique_lock wait_lock(wait_mu);
    ctx.Wait(never, wait_lock, [] { return false; });
    if (!reply->error) reply->error = ctx.Err();
  }
  if (reply->error) {
    conversation.Status = std::string(entities::kResponseStatusProviderAPIError);
    conversation.ErrorMessage = reply->error->message();
    return std::unexpected(*reply->error);
  }
  conversation.Response = std::make_shared<entities::LLMResponse>();
  conversation.Response->Response = reply->text;
  conversation.Response->Thinking = reply->thinking;
  if (reply->cost) conversation.Cost = std::make_shared<entities::LLMCost>(*reply->cost);
  return {};
}

}  // namespace testkit
