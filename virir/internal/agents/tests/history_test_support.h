// History items and chat messages that the compaction tests build their sessions from.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/intents.h"

namespace agents::test_support {

// A chat message in markdown, made at `at`.
inline entities::ChatMessage ChatMessageAt(std::string role, entities::Time at,
                                           std::string content) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.CreatedAt = at;
  message.Content = std::move(content);
  message.FormatType = "MARKDOWN";
  return message;
}

// The start of step `step_id` of workflow "w1" in history "h1".
inline entities::SessionHistoryItem StepStartItem(std::string id, entities::Time at,
                                                  std::string step_id) {
  return {std::move(id), at, "step_start",
          entities::SessionHistoryItemStepStart{std::move(step_id), "w1", "h1"}};
}

// A question of a step to the user, answered or still open.
inline entities::SessionHistoryItem QuestionItem(std::string id, entities::Time at,
                                                 bool answered = true) {
  entities::SessionHistoryItemUserInput input;
  input.NeedInputIntent = std::make_shared<entities::StepNeedUserFeedbackIntent>();
  if (answered) input.InputIntent = std::make_shared<entities::StepUserFeedbackIntent>();
  return {std::move(id), at, "user_input", input};
}

}  // namespace agents::test_support
