#pragma once

#include <string>
#include <vector>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of the conversation with the user: replies, questions with choices, and the chat
// summary. Their keys and forms: tasks/forms.h.
namespace entities {

struct ChatSummaryTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Summary;
  std::string ShortSummary;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("summary", s.Summary);
    v("short_summary", s.ShortSummary);
  }
};

struct ConversationTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Message;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("message", s.Message);
  }
};

struct NeedFeedbackTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Question;
  std::vector<std::string> Choices;
  std::string Placeholder;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("question", s.Question);
    v("choices", s.Choices);
    v("placeholder", s.Placeholder, json::kOmitEmpty);
  }
};

}  // namespace entities
