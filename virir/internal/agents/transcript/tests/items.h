#pragma once

#include <memory>
#include <string>

#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/history.h"

// Small history items for the transcript's tests.
namespace transcript::testing {

inline entities::Time At(std::int64_t seconds) { return entities::Time::FromUnix(seconds); }

inline entities::SessionHistoryItem ToolCall(std::string id, std::string tool = "bash",
                                             std::string history_id = "H", std::int64_t t = 100,
                                             std::string step = "s1") {
  entities::SessionHistoryItemToolCall call;
  call.StartIntent = std::make_shared<entities::StepToolStartIntent>();
  call.StartIntent->WorkflowID = "wf";
  call.StartIntent->StepID = std::move(step);
  call.StartIntent->ToolName = std::move(tool);
  call.HistoryId = std::move(history_id);
  return {std::move(id), At(t), std::string(entities::kItemToolCall), std::move(call)};
}

inline entities::SessionHistoryItem Conversation(std::string id, std::string reply = "",
                                                 std::string history_id = "H",
                                                 std::int64_t t = 100) {
  entities::SessionHistoryItemLLMConversation item;
  item.HistoryId = std::move(history_id);
  item.LLMConversationIntent = std::make_shared<entities::StepLLMConversationIntent>();
  item.LLMConversationIntent->LLMConversation = std::make_shared<entities::LLMConversation>();
  if (!reply.empty()) {
    item.LLMConversationIntent->LLMConversation->Response =
        std::make_shared<entities::LLMResponse>();
    item.LLMConversationIntent->LLMConversation->Response->Response = std::move(reply);
  }
  return {std::move(id), At(t), std::string(entities::kItemLLMConversation), std::move(item)};
}

inline entities::SessionHistoryItem Question(
    std::string id, std::string step = "s1",
    entities::NeedUserFeedbackType type = entities::NeedUserFeedbackType::kVirirAsk,
    std::int64_t t = 100) {
  entities::SessionHistoryItemUserInput input;
  input.NeedInputIntent = std::make_shared<entities::StepNeedUserFeedbackIntent>();
  input.NeedInputIntent->WorkflowID = "wf";
  input.NeedInputIntent->StepID = std::move(step);
  input.NeedInputIntent->Type = type;
  return {std::move(id), At(t), std::string(entities::kItemUserInput), std::move(input)};
}

inline entities::SessionHistoryItem Answered(entities::SessionHistoryItem question,
                                             std::string feedback) {
  auto& input = std::get<entities::SessionHistoryItemUserInput>(question.Details);
  input.InputIntent = std::make_shared<entities::StepUserFeedbackIntent>();
  input.InputIntent->Feedback = std::move(feedback);
  return question;
}

inline entities::SessionHistoryItem UserMessage(std::string id, std::string text,
                                                std::int64_t t = 100) {
  entities::SessionHistoryItemUserMessage message;
  message.MessageIntent = std::make_shared<entities::WorkflowUserMessageIntent>();
  message.MessageIntent->Text = std::move(text);
  return {std::move(id), At(t), std::string(entities::kItemUserMessage), std::move(message)};
}

inline entities::SessionHistoryItem StepStart(std::string id, std::int64_t t = 100) {
  entities::SessionHistoryItemStepStart start;
  start.StepID = "s1";
  start.WorkflowID = "wf";
  return {std::move(id), At(t), std::string(entities::kItemStepStart), std::move(start)};
}

inline entities::SessionHistoryItem SessionStart(std::string id, std::int64_t t = 100,
                                                 bool forked = false) {
  entities::SessionHistoryItemSessionStart start;
  start.StartingWorkflowIntent = std::make_shared<entities::StartingWorkflowIntent>();
  if (forked) start.StartingWorkflowIntent->ForkOrigin = std::make_shared<entities::ForkOrigin>();
  return {std::move(id), At(t), std::string(entities::kItemSessionStart), std::move(start)};
}

inline entities::SessionHistoryItem StepCompleted(std::string id, bool final_step,
                                                  std::int64_t t = 100) {
  entities::SessionHistoryItemStepCompleted done;
  done.CompletedIntent = std::make_shared<entities::StepCompletedIntent>();
  done.CompletedIntent->IsFinal = final_step;
  return {std::move(id), At(t), std::string(entities::kItemStepCompleted), std::move(done)};
}

}  // namespace transcript::testing
