#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of workflows through the API: reading, creating, updating and deleting workflows
// and their steps, the workflow note, and the model catalogue. Their keys and forms: tasks/forms.h.
namespace entities {

struct CreateWorkflowOutputItem {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string ID;
  std::string Purpose;
  std::string Type;
  std::string Value;
  std::string InstructionDocumentID;
  std::string ModelProvider;
  std::string ModelName;
  std::string ModelTemperature;
  std::string ModelTopP;
  std::string ModelThinkingBudgetTokens;
  std::string ModelThinkingLevel;
  std::string ModelReasoningEffort;
  std::string ModelVerbosity;
  std::string ModelAspectRatio;
  std::string ModelImageSize;
  std::string SetupRequirements;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("purpose", s.Purpose);
    v("type", s.Type);
    v("value", s.Value);
    v("instruction_document_id", s.InstructionDocumentID);
    v("model_provider", s.ModelProvider);
    v("model_name", s.ModelName);
    v("model_temperature", s.ModelTemperature);
    v("model_top_p", s.ModelTopP);
    v("model_thinking_budget_tokens", s.ModelThinkingBudgetTokens);
    v("model_thinking_level", s.ModelThinkingLevel);
    v("model_reasoning_effort", s.ModelReasoningEffort);
    v("model_verbosity", s.ModelVerbosity);
    v("model_aspect_ratio", s.ModelAspectRatio);
    v("model_image_size", s.ModelImageSize);
    v("setup_requirements", s.SetupRequirements);
  }
};

struct CreateWorkflowExpectedOutput {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string Key;
  std::string Condition;
  std::vector<CreateWorkflowOutputItem> OutputItems;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("key", s.Key);
    v("condition", s.Condition);
    v("output_items", s.OutputItems, json::Empty::kWrite, "output_item");
  }
};

struct CreateWorkflowTool {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string Name;
  std::string Description;
  std::string ShouldStreamOutput;
  std::string HandlerKey;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("description", s.Description);
    v("should_stream_output", s.ShouldStreamOutput);
    v("handler_key", s.HandlerKey);
  }
};

struct CreateWorkflowStepItem {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string Title;
  std::string Description;
  std::string NeedUserInput;
  std::string UserInputTitle;
  std::vector<CreateWorkflowExpectedOutput> ExpectedOutputs;
  std::vector<CreateWorkflowTool> Tools;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("title", s.Title);
    v("description", s.Description);
    v("need_user_input", s.NeedUserInput);
    v("user_input_title", s.UserInputTitle);
    v("expected_outputs", s.ExpectedOutputs, json::Empty::kWrite, "expected_output");
    v("tools", s.Tools, json::Empty::kWrite, "tool");
  }
};

struct CreateWorkflowStepTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;
  std::string Title;
  std::string Description;
  std::string Instruction;
  std::string NeedUserInput;
  std::string UserInputTitle;
  std::vector<CreateWorkflowExpectedOutput> ExpectedOutputs;
  std::vector<CreateWorkflowTool> Tools;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
    v("title", s.Title);
    v("description", s.Description);
    v("instruction", s.Instruction);
    v("need_user_input", s.NeedUserInput);
    v("user_input_title", s.UserInputTitle);
    v("expected_outputs", s.ExpectedOutputs, json::Empty::kWrite, "expected_output");
    v("tools", s.Tools, json::Empty::kWrite, "tool");
  }
};

struct CreateWorkflowTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Title;
  std::string Description;
  std::string HandlerKey;
  std::string SystemPromptDocumentID;
  std::vector<CreateWorkflowStepItem> Steps;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("title", s.Title);
    v("description", s.Description);
    v("handler_key", s.HandlerKey);
    v("system_prompt_document_id", s.SystemPromptDocumentID);
    v("steps", s.Steps, json::Empty::kWrite, "step");
  }
};

struct DeleteWorkflowTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
  }
};

struct GetModelsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Provider;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("provider", s.Provider);
  }
};

struct GetWorkflowStepsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
  }
};

struct GetWorkflowTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
  }
};

struct GetWorkflowsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::int32_t Limit = 0;
  std::int32_t Offset = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("limit", s.Limit);
    v("offset", s.Offset);
  }
};

struct UpdateStepExpectedOutputItemTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;
  std::string StepID;
  std::string ExpectedOutputID;
  CreateWorkflowOutputItem OutputItem;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("expected_output_id", s.ExpectedOutputID);
    v("output_item", s.OutputItem);
  }
};

struct UpdateWorkflowStepTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;
  std::string StepID;
  std::string Title;
  std::string Description;
  std::string NeedUserInput;
  std::string UserInputTitle;
  std::string ModelProvider;
  std::string ModelName;
  std::string ModelTemperature;
  std::string ModelTopP;
  std::string ModelThinkingBudgetTokens;
  std::string ModelThinkingLevel;
  std::string ModelReasoningEffort;
  std::string ModelVerbosity;
  std::string ModelAspectRatio;
  std::string ModelImageSize;
  std::string UpdateMask;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("title", s.Title);
    v("description", s.Description);
    v("need_user_input", s.NeedUserInput);
    v("user_input_title", s.UserInputTitle);
    v("model_provider", s.ModelProvider);
    v("model_name", s.ModelName);
    v("model_temperature", s.ModelTemperature);
    v("model_top_p", s.ModelTopP);
    v("model_thinking_budget_tokens", s.ModelThinkingBudgetTokens);
    v("model_thinking_level", s.ModelThinkingLevel);
    v("model_reasoning_effort", s.ModelReasoningEffort);
    v("model_verbosity", s.ModelVerbosity);
    v("model_aspect_ratio", s.ModelAspectRatio);
    v("model_image_size", s.ModelImageSize);
    v("update_mask", s.UpdateMask);
  }
};

struct UpdateWorkflowTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string WorkflowID;
  std::string Title;
  std::string Description;
  std::string FirstStepID;
  std::string FinalStepID;
  std::string SystemPromptDocumentID;
  std::string HandlerKey;
  std::string Tags;
  std::string ModelProvider;
  std::string ModelName;
  std::string ModelTemperature;
  std::string ModelTopP;
  std::string ModelThinkingBudgetTokens;
  std::string ModelThinkingLevel;
  std::string ModelReasoningEffort;
  std::string ModelVerbosity;
  std::string ModelAspectRatio;
  std::string ModelImageSize;
  std::string UpdateMask;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workflow_id", s.WorkflowID);
    v("title", s.Title);
    v("description", s.Description);
    v("first_step_id", s.FirstStepID);
    v("final_step_id", s.FinalStepID);
    v("system_prompt_document_id", s.SystemPromptDocumentID);
    v("handler_key", s.HandlerKey);
    v("tags", s.Tags);
    v("model_provider", s.ModelProvider);
    v("model_name", s.ModelName);
    v("model_temperature", s.ModelTemperature);
    v("model_top_p", s.ModelTopP);
    v("model_thinking_budget_tokens", s.ModelThinkingBudgetTokens);
    v("model_thinking_level", s.ModelThinkingLevel);
    v("model_reasoning_effort", s.ModelReasoningEffort);
    v("model_verbosity", s.ModelVerbosity);
    v("model_aspect_ratio", s.ModelAspectRatio);
    v("model_image_size", s.ModelImageSize);
    v("update_mask", s.UpdateMask);
  }
};

struct WorkflowNoteUpdateTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Content;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("content", s.Content);
  }
};

}  // namespace entities
