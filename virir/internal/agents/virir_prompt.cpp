#include "virir/internal/agents/virir.h"

#include <fmt/format.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/isolated_messages.h"
#include "virir/internal/agents/llm_retry.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

namespace {

// The pause cause: what a turn's context is cancelled with when the user pauses the reply.
inline constexpr base::ErrorKind kLLMConversationPaused{"llm conversation paused by user"};

// Appended to the partial reply of a paused turn.
constexpr std::string_view kPauseNote =
    "[The user paused this response before completion to provide a follow-up message. Treat the "
    "response above as partial and use the next user message as additional context.]";

// The wait before the first retry; each further retry waits twice as long.
constexpr std::chrono::seconds kFirstRetryDelay{2};

// Replaces, in `items` (groups included), the conversation of the item that records the
// conversation with `conversation`'s ID by a fresh copy. Returns whether one was found.
bool ReplaceRecordedConversation(std::vector<entities::SessionHistoryItem>& items,
                                 const entities::LLMConversation& conversation) {
  for (auto& item : items) {
    if (auto* details = std::get_if<entities::SessionHistoryItemLLMConversation>(&item.Details)) {
      const auto& intent = details->LLMConversationIntent;
      if (!intent || !intent->LLMConversation || intent->LLMConversation->ID != conversation.ID) {
        continue;
      }
      auto copy = std::make_shared<entities::StepLLMConversationIntent>(*intent);
      copy->LLMConversation = std::make_shared<entities::LLMConversation>(conversation);
      details->LLMConversationIntent = std::move(copy);
      return true;
    }
    if (auto* group =
            std::get_if<entities::SessionHistoryItemLLMConversationGroup>(&item.Details)) {
      for (auto& member : group->Conversations) {
        if (!member || !member->LLMConversationIntent ||
            !member->LLMConversationIntent->LLMConversation ||
            member->LLMConversationIntent->LLMConversation->ID != conversation.ID) {
          continue;
        }
        auto intent =
            std::make_shared<entities::StepLLMConversationIntent>(*member->LLMConversationIntent);
        intent->LLMConversation = std::make_shared<entities::LLMConversation>(conversation);
        auto copy = std::make_shared<entities::SessionHistoryItemLLMConversation>(*member);
        copy->LLMConversationIntent = std::move(intent);
        member = std::move(copy);
        return true;
      }
    }
    if (auto* group = std::get_if<entities::SessionHistoryItemActivityGroup>(&item.Details)) {
      if (ReplaceRecordedConversation(group->Items, conversation)) return true;
    }
  }
  return false;
}

}  // namespace

base::Result<void> Virir::DispatchLLMConversationControl(
    const entities::LLMConversationControlIntent& control) {
  if (control.Action != entities::LLMConversationControlAction::kPause) {
    return base::Fail(fmt::format("unsupported llm conversation control action: {}",
                                  static_cast<std::int32_t>(control.Action)));
  }
  std::string workflow_id;
  std::string history_id;
  {
    std::shared_lock lock(mu_);
    if (current_workflow_) workflow_id = current_workflow_->ID;
    history_id = history_id_;
  }
  std::function<void()> cancel;
  {
    std::lock_guard lock(llmControlMu_);
    if (activeLLMOperation_) {
      auto& operation = *activeLLMOperation_;
      if (control.HistoryID != operation.historyID || control.WorkflowID != operation.workflowID) {
        return base::Fail("llm conversation control does not match the active conversation");
      }
      if (operation.pauseRequested) return base::Fail("llm conversation pause is already pending");
      operation.pauseRequested = true;
      operation.commandID = control.CommandID;
      cancel = operation.cancel;
    } else {
      if (workflow_id.empty() || workflow_id != control.WorkflowID ||
          history_id != control.HistoryID) {
        return base::Fail("llm conversation control does not match the running workflow session");
      }
      pendingPauseCommandID_ = control.CommandID;
    }
  }
  // Cancelled outside the lock: cancellation callbacks may reach the streaming wrapper.
  if (cancel) cancel();
  return {};
}

TurnResult Virir::sendPromptWithPause(const base::Context& ctx, const entities::Workflow& workflow,
                                      const entities::WorkflowStep& step,
                                      const std::string& history_id,
                                      entities::Ref<entities::LLMConversation> conversation) {
  return sendPromptWithPauseAndMessages(ctx, workflow, step, history_id, std::move(conversation),
                                        nullptr, {});
}

TurnResult Virir::sendPromptWithPauseAndMessages(
    const base::Context& ctx, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& history_id,
    entities::Ref<entities::LLMConversation> conversation,
    std::vector<entities::ChatMessage>* messages, providers::DeltaCallback observer) {
  if (!conversation) return {conversation, base::Fail("no conversation to send")};
  entities::LLMConversation working = *conversation;
  std::string output_item_id;
  while (true) {
    auto [turn_ctx, cancel] = ctx.WithCancel();
    auto operation = std::make_shared<activeLLMOperation>();
    operation->workflowID = workflow.ID;
    operation->stepID = step.ID;
    operation->historyID = history_id;
    operation->conversationID = working.ID;
    operation->cancel = cancel;
    bool paused_at_start = false;
    {
      std::lock_guard lock(llmControlMu_);
      activeLLMOperation_ = operation;
      if (!pendingPauseCommandID_.empty()) {
        operation->pauseRequested = true;
        operation->commandID = std::exchange(pendingPauseCommandID_, {});
        paused_at_start = true;
      }
    }
    if (paused_at_start) cancel();
    SendHistoryUpdate(workflow.ID, history_id);

    auto sent =
        sendPromptRetrying(turn_ctx, workflow, step, working, messages, operation, observer);

    std::string streamed;
    bool paused = false;
    std::string command_id;
    {
      std::lock_guard lock(llmControlMu_);
      streamed = operation->streamingText;
      paused = operation->pauseRequested;
      command_id = operation->commandID;
      if (activeLLMOperation_ == operation) activeLLMOperation_.reset();
    }
    cancel();
    recordConversation(working);
    SendHistoryUpdate(workflow.ID, history_id);
    if (!paused) {
      return {std::make_shared<entities::LLMConversation>(std::move(working)), std::move(sent)};
    }

    // Paused: the partial reply stays with a note, and the user's follow-up goes on as a
    // continuation of this conversation.
    auto response = std::make_shared<entities::LLMResponse>();
    response->Response =
        streamed.empty() ? std::string(kPauseNote) : streamed + "\n\n" + std::string(kPauseNote);
    response->FormatType = entities::kFormatText;
    working.Response = response;
    working.Status = entities::kResponseStatusInterrupted;
    working.ErrorMessage.clear();
    working.UpdatedAt = Now().UnixSeconds();
    recordConversation(working);
    SendHistoryUpdate(workflow.ID, history_id);

    if (messages) {
      *messages = appendIsolatedConversationMessages(std::move(*messages), working.Prompt.get(),
                                                     working.Response.get());
    } else {
      if (working.Prompt) {
        appendUserMessage(working.Prompt->Prompt, working.Prompt->FormatType,
                          working.Prompt->Language, working.Prompt->MultimodalContent);
      }
      appendResponseToStepMessages(working.Response);
    }

    std::vector<entities::LLMModel> models;
    if (working.Model) models.push_back(*working.Model);
    Question question;
    question.text = "paused";
    question.type = entities::NeedUserFeedbackType::kVirirConversation;
    question.accepted = acceptedContentKindsForModels(models);
    question.source_conversation_id = working.ID;
    question.pause_checkpoint = true;
    question.item_id = command_id;
    auto answer = handleNeedFeedback(ctx, workflow, step, history_id, std::move(question));
    if (!answer) {
      return {std::make_shared<entities::LLMConversation>(std::move(working)),
              std::unexpected(answer.error())};
    }

    entities::LLMConversation next;
    next.ID = core::ulid::Generate();
    auto prompt = std::make_shared<entities::LLMPrompt>();
    if (working.Prompt) prompt->SystemPromptDocumentID = working.Prompt->SystemPromptDocumentID;
    prompt->Prompt = answer->text;
    prompt->FormatType = entities::kFormatMarkdown;
    prompt->MultimodalContent = answer->content;
    next.Prompt = std::move(prompt);
    next.Type = working.Type;
    next.CreatedAt = Now().UnixSeconds();
    next.UpdatedAt = next.CreatedAt;
    next.Model = working.Model;
    output_item_id.clear();
    if (working.Type != entities::kConversationTypeOutputSelection) {
      if (auto item = activeCompactionOutputItem()) {
        if (auto model = llmModelForResult(&*item, working)) {
          next.Model = std::make_shared<entities::LLMModel>(*model);
        }
        output_item_id = item->ID;
      }
    }
    working = std::move(next);
    AddToHistories(entities::SessionHistoryItem{
        .ID = core::ulid::Generate(),
        .EventTime = Now(),
        .Type = std::string(entities::kItemLLMConversation),
        .Details =
            entities::SessionHistoryItemLLMConversation{
                .LLMConversationIntent = std::make_shared<entities::StepLLMConversationIntent>(
                    entities::StepLLMConversationIntent{
                        .WorkflowID = workflow.ID,
                        .StepID = step.ID,
                        .LLMConversation = std::make_shared<entities::LLMConversation>(working),
                        .OutputItemID = output_item_id,
                    }),
                .HistoryId = history_id,
            },
    });
    SendHistoryUpdate(workflow.ID, history_id);
  }
}

base::Result<void> Virir::sendPromptRetrying(const base::Context& ctx,
                                             const entities::Workflow& workflow,
                                             const entities::WorkflowStep& step,
                                             entities::LLMConversation& conversation,
                                             const std::vector<entities::ChatMessage>* messages,
                                             const std::shared_ptr<activeLLMOperation>& operation,
                                             const providers::DeltaCallback& observer) {
  std::shared_ptr<llms::LLMManager> manager;
  {
    std::shared_lock lock(mu_);
    manager = llm_manager_;
  }
  if (!manager) return base::Fail("no LLM manager");
  base::Result<void> sent;
  for (int attempt = 1;; ++attempt) {
    auto streaming = MakeStreamingDeltaCallback(workflow.ID, step.ID, conversation.ID);
    providers::DeltaCallback on_delta = [&](const providers::StreamDelta& delta) {
      if (delta.Type == providers::StreamDeltaType::Text && operation) {
        std::lock_guard lock(llmControlMu_);
        if (activeLLMOperation_ == operation) operation->streamingText += delta.Text;
      }
      if (observer) observer(delta);
      if (streaming.on_delta) streaming.on_delta(delta);
    };
    // The manager writes into the prompt; the recorded conversation shares it.
    if (conversation.Prompt) {
      conversation.Prompt = std::make_shared<entities::LLMPrompt>(*conversation.Prompt);
    }
    sent = messages ? manager->SendPromptWithMessages(ctx, *messages, conversation, on_delta)
                    : manager->SendPrompt(ctx, conversation, on_delta);
    if (streaming.finish) streaming.finish();
    if (!sent && ctx.Done() && operation) {
      // A paused turn ends with the pause as its cause rather than a bare cancellation.
      std::lock_guard lock(llmControlMu_);
      if (operation->pauseRequested) {
        sent = base::Fail(kLLMConversationPaused, std::string(kLLMConversationPaused.name()));
      }
    }
    if (sent || attempt >= kMaxLLMAttempts || ctx.Done() || !isRetryableLLMError(sent.error())) {
      return sent;
    }

    const auto delay = kFirstRetryDelay * (1 << (attempt - 1));
    Print(fmt::format("[LLM] Retrying ({}/{}) in {}s after: {}", attempt, kMaxLLMRetries,
                      std::chrono::duration_cast<std::chrono::seconds>(delay).count(),
                      sent.error().message()));
    if (operation) {
      std::lock_guard lock(llmControlMu_);
      if (activeLLMOperation_ == operation) operation->streamingText.clear();
    }
    if (observer) {
      providers::StreamDelta restart;
      restart.Type = providers::StreamDeltaType::Restart;
      observer(restart);
    }
    pubsub::v1::StepLLMStreamingIntent report;
    report.set_workflow_id(workflow.ID);
    report.set_step_id(step.ID);
    report.set_conversation_id(conversation.ID);
    report.mutable_retry()->set_attempt(static_cast<std::uint32_t>(attempt));
    report.mutable_retry()->set_max_attempts(kMaxLLMRetries);
    report.mutable_retry()->set_error_message(sent.error().message());
    SendLLMStreamingUpdate(report);
    conversation.Response = nullptr;
    conversation.Cost = nullptr;
    conversation.Status = "UNSPECIFIED";
    conversation.ErrorMessage.clear();

    if (!ctx.SleepFor(delay)) return sent;
    pubsub::v1::StepLLMStreamingIntent cleared;
    cleared.set_workflow_id(workflow.ID);
    cleared.set_step_id(step.ID);
    cleared.set_conversation_id(conversation.ID);
    SendLLMStreamingUpdate(cleared);
  }
}

void Virir::clearPendingPause() {
  std::lock_guard lock(llmControlMu_);
  pendingPauseCommandID_.clear();
}

bool Virir::llmOperationActive() const {
  std::lock_guard lock(llmControlMu_);
  return activeLLMOperation_ != nullptr;
}

void Virir::recordConversation(const entities::LLMConversation& conversation) {
  transcript_->UpdateHistories([&](std::vector<entities::SessionHistoryItem>& items) {
    ReplaceRecordedConversation(items, conversation);
  });
}

}  // namespace agents
