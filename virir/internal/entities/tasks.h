#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/json.h"

// The records of the task blocks a workflow agent's model writes: small TOON documents (and,
// for file edits, XML documents) whose "task_type" names the task and whose other keys are its
// arguments. The keys are the vocabulary the model writes and the handlers read; each record
// describes them with `Fields` (key, member, whether the key is left out when empty, and for a
// list that XML wraps, the element name of one entry). In XML each key is an element of the same
// name. Members that are std::optional tell a missing key apart from zero. Values that are
// numbers, booleans or lists in meaning but text in the record stay text; the handlers parse
// them.
namespace entities {

// Which forms a record has.
enum class TaskForms { kToonAndXml, kXmlOnly, kToonOnly };

// The file-edit operations ("type" of an `Operation`).
using OperationType = std::string;
inline constexpr std::string_view kOperationInsert = "insert";
inline constexpr std::string_view kOperationComment = "comment";
inline constexpr std::string_view kOperationUncomment = "uncomment";
inline constexpr std::string_view kOperationCreateFile = "create_file";
inline constexpr std::string_view kOperationDeleteLine = "delete_line";
inline constexpr std::string_view kOperationDeleteRange = "delete_range";
inline constexpr std::string_view kOperationReplaceLine = "replace_line";
inline constexpr std::string_view kOperationReplaceRange = "replace_range";

struct Operation {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  OperationType Type;
  std::int64_t LineNumber = 0;
  std::int64_t StartLine = 0;
  std::int64_t EndLine = 0;
  std::string Content;
  std::string FilePath;
  std::string Condition;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.Type);
    v("line_number", s.LineNumber, json::kOmitEmpty);
    v("start_line", s.StartLine, json::kOmitEmpty);
    v("end_line", s.EndLine, json::kOmitEmpty);
    v("content", s.Content, json::kOmitEmpty);
    v("file_path", s.FilePath, json::kOmitEmpty);
    v("condition", s.Condition, json::kOmitEmpty);
  }
};

struct PatchSet {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::vector<Operation> Operations;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("operations", s.Operations, json::Empty::kWrite, "operation");
  }
};

struct AbsoluteFileEdit {
  static constexpr TaskForms kForms = TaskForms::kXmlOnly;

  std::string FilePath;
  PatchSet Patchset;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("file_path", s.FilePath);
    v("patchset", s.Patchset);
  }
};

struct AbsoluteCodeEditListTask {
  static constexpr TaskForms kForms = TaskForms::kXmlOnly;

  std::string TaskType;
  std::vector<AbsoluteFileEdit> Edits;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("edits", s.Edits, json::Empty::kWrite, "edit");
  }
};

struct AbsoluteFileEditValidationTask {
  static constexpr TaskForms kForms = TaskForms::kToonOnly;

  std::string TaskType;
  std::string FilePath;
  std::string ValidationType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("file_path", s.FilePath);
    v("validation_type", s.ValidationType);
  }
};

struct AddonTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Name;
  std::string ArgsStr;
  std::string Location;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("name", s.Name);
    v("args_str", s.ArgsStr, json::kOmitEmpty);
    v("location", s.Location, json::kOmitEmpty);
  }
};

struct CLITask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string Dir;
  std::string Cmd;
  std::string ArgsStr;
  bool Background = false;
  std::string PollUntil;
  std::string PollFailOn;
  std::int64_t PollEverySeconds = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("dir", s.Dir, json::kOmitEmpty);
    v("cmd", s.Cmd);
    v("args_str", s.ArgsStr, json::kOmitEmpty);
    v("background", s.Background, json::kOmitEmpty);
    v("poll_until", s.PollUntil, json::kOmitEmpty);
    v("poll_fail_on", s.PollFailOn, json::kOmitEmpty);
    v("poll_every_seconds", s.PollEverySeconds, json::kOmitEmpty);
  }
};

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

struct ComputerActionTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<std::int64_t> Element;
  std::string Action;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("element", s.Element);
    v("action", s.Action);
  }
};

struct ComputerAppsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
  }
};

struct ComputerClickTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<std::int64_t> Element;
  std::optional<double> X;
  std::optional<double> Y;
  std::string Button;
  std::int64_t Count = 0;
  bool Front = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("element", s.Element, json::kOmitEmpty);
    v("x", s.X, json::kOmitEmpty);
    v("y", s.Y, json::kOmitEmpty);
    v("button", s.Button, json::kOmitEmpty);
    v("count", s.Count, json::kOmitEmpty);
    v("front", s.Front, json::kOmitEmpty);
  }
};

struct ComputerDragTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<double> FromX;
  std::optional<double> FromY;
  std::optional<double> ToX;
  std::optional<double> ToY;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("from_x", s.FromX);
    v("from_y", s.FromY);
    v("to_x", s.ToX);
    v("to_y", s.ToY);
  }
};

struct ComputerKeyTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<std::int64_t> Element;
  std::string Key;
  bool Front = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("element", s.Element, json::kOmitEmpty);
    v("key", s.Key);
    v("front", s.Front, json::kOmitEmpty);
  }
};

struct ComputerScrollTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<std::int64_t> Element;
  std::string Direction;
  double Pages = 0;
  bool Front = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("element", s.Element);
    v("direction", s.Direction);
    v("pages", s.Pages, json::kOmitEmpty);
    v("front", s.Front, json::kOmitEmpty);
  }
};

struct ComputerSetValueTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<std::int64_t> Element;
  std::string Value;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("element", s.Element);
    v("value", s.Value);
  }
};

struct ComputerStateTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  bool Screenshot = false;
  bool Full = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("screenshot", s.Screenshot, json::kOmitEmpty);
    v("full", s.Full, json::kOmitEmpty);
  }
};

struct ComputerTypeTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string App;
  std::optional<std::int64_t> Element;
  std::string Text;
  bool Front = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("app", s.App);
    v("element", s.Element, json::kOmitEmpty);
    v("text", s.Text);
    v("front", s.Front, json::kOmitEmpty);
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

struct DeviceLocationTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Reason;
  std::string Device;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("reason", s.Reason);
    v("device", s.Device, json::kOmitEmpty);
  }
};

struct DocumentListTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Folder;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("folder", s.Folder, json::kOmitEmpty);
  }
};

struct DocumentReadTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Path;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("path", s.Path);
  }
};

struct DocumentWriteTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Path;
  std::string Content;
  bool Overwrite = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("path", s.Path);
    v("content", s.Content);
    v("overwrite", s.Overwrite, json::kOmitEmpty);
  }
};

struct FindRawTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string ArgsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("args_str", s.ArgsStr);
  }
};

struct GWSTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string ArgsStr;
  std::string Account;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("args_str", s.ArgsStr);
    v("account", s.Account, json::kOmitEmpty);
  }
};

struct GetDocumentTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string DocumentID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("document_id", s.DocumentID);
  }
};

struct GetDocumentsByTagsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Tags;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("tags", s.Tags);
  }
};

struct GetDocumentsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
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

struct GetUserTagsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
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

struct GitHubRepoListTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Owner;
  std::int64_t Limit = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("owner", s.Owner, json::kOmitEmpty);
    v("limit", s.Limit, json::kOmitEmpty);
  }
};

struct GitHubSetupTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
  }
};

struct GoogleAccountRemoveTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Account;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("account", s.Account);
  }
};

struct GoogleCodeTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Summary;
  std::string Code;
  std::string Account;
  bool AllowChanges = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("summary", s.Summary, json::kOmitEmpty);
    v("code", s.Code);
    v("account", s.Account, json::kOmitEmpty);
    v("allow_changes", s.AllowChanges, json::kOmitEmpty);
  }
};

struct GoogleConsoleOpenTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Page;
  std::string Profile;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("page", s.Page);
    v("profile", s.Profile, json::kOmitEmpty);
  }
};

struct GoogleOAuthClientImportTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Profile;
  std::optional<bool> Open;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("profile", s.Profile, json::kOmitEmpty);
    v("open", s.Open, json::kOmitEmpty);
  }
};

struct GoogleSignInTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Services;
  std::string Scopes;
  std::string Profile;
  std::string Account;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("services", s.Services, json::kOmitEmpty);
    v("scopes", s.Scopes, json::kOmitEmpty);
    v("profile", s.Profile, json::kOmitEmpty);
    v("account", s.Account, json::kOmitEmpty);
  }
};

struct DireriCLITask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string ArgsStr;
  std::string InputFile;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("args_str", s.ArgsStr);
    v("input_file", s.InputFile, json::kOmitEmpty);
  }
};

struct JobTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string JobID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("job_id", s.JobID, json::kOmitEmpty);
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

struct NotificationCancelTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string NotificationID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("notification_id", s.NotificationID);
  }
};

struct NotificationPermissionRequestTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Device;
  std::string Reason;
  std::optional<bool> TimeSensitive;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("device", s.Device, json::kOmitEmpty);
    v("reason", s.Reason, json::kOmitEmpty);
    v("time_sensitive", s.TimeSensitive, json::kOmitEmpty);
  }
};

struct NotificationScheduleTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string DeliverAt;
  std::string Title;
  std::string Body;
  std::string Key;
  std::string ThreadKey;
  std::optional<bool> TimeSensitive;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("deliver_at", s.DeliverAt);
    v("title", s.Title);
    v("body", s.Body);
    v("key", s.Key, json::kOmitEmpty);
    v("thread_key", s.ThreadKey, json::kOmitEmpty);
    v("time_sensitive", s.TimeSensitive, json::kOmitEmpty);
  }
};

struct NotificationsScheduledListTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
  }
};

struct OpenAppTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Screen;
  std::string ThreadID;
  std::string Device;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("screen", s.Screen, json::kOmitEmpty);
    v("thread_id", s.ThreadID, json::kOmitEmpty);
    v("device", s.Device, json::kOmitEmpty);
  }
};

struct OpenIDETask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string FilePath;
  std::int64_t Line = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("file_path", s.FilePath);
    v("line", s.Line);
  }
};

struct OpenTerminalTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string Directory;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("directory", s.Directory);
  }
};

struct OpenURLTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string URL;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("url", s.URL);
  }
};

struct ProjectsRootEnsureTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Path;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("path", s.Path);
  }
};

struct RGRawTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string ArgsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("args_str", s.ArgsStr);
  }
};

struct ReadFileOffsetTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string FilePath;
  std::string Repo;
  std::int64_t Offset = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("file_path", s.FilePath);
    v("repo", s.Repo);
    v("offset", s.Offset);
  }
};

struct ReadFileRangeTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string FilePath;
  std::int64_t StartLine = 0;
  std::int64_t EndLine = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("file_path", s.FilePath);
    v("start_line", s.StartLine);
    v("end_line", s.EndLine);
  }
};

struct ReadFileTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string FilePath;
  std::string Repo;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("file_path", s.FilePath);
    v("repo", s.Repo);
  }
};

struct RepoCloneTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Source;
  std::string ParentPath;
  std::string FolderName;
  std::string RepoKey;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("source", s.Source);
    v("parent_path", s.ParentPath);
    v("folder_name", s.FolderName, json::kOmitEmpty);
    v("repo_key", s.RepoKey, json::kOmitEmpty);
  }
};

struct RepoDiscoverTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Root;
  std::int64_t MaxDepth = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("root", s.Root, json::kOmitEmpty);
    v("max_depth", s.MaxDepth, json::kOmitEmpty);
  }
};

struct RepoPathRemoveTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string RepoKey;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo_key", s.RepoKey);
  }
};

struct RepoPathSetEntry {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string RepoKey;
  std::string RootPath;
  bool Create = false;
  bool Replace = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("repo_key", s.RepoKey);
    v("root_path", s.RootPath);
    v("create", s.Create, json::kOmitEmpty);
    v("replace", s.Replace, json::kOmitEmpty);
  }
};

struct RepoPathSetTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string RepoKey;
  std::string RootPath;
  bool Replace = false;
  bool Create = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo_key", s.RepoKey);
    v("root_path", s.RootPath);
    v("replace", s.Replace, json::kOmitEmpty);
    v("create", s.Create, json::kOmitEmpty);
  }
};

struct RepoPathsListTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Workstation;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("workstation", s.Workstation, json::kOmitEmpty);
  }
};

struct RepoPathsSetTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::vector<RepoPathSetEntry> Repos;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repos", s.Repos);
  }
};

struct SetupDoneTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Summary;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("summary", s.Summary);
  }
};

struct SlackChannelCreateTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Name;
  bool Private = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("name", s.Name);
    v("private", s.Private, json::kOmitEmpty);
  }
};

struct SlackChannelsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Filter;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("filter", s.Filter, json::kOmitEmpty);
  }
};

struct SlackDownloadTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string File;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("file", s.File);
  }
};

struct SlackFileReadTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string File;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("file", s.File);
  }
};

struct SlackFilesTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  double Days = 0;
  std::string Channel;
  std::string Type;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("days", s.Days, json::kOmitEmpty);
    v("channel", s.Channel, json::kOmitEmpty);
    v("type", s.Type, json::kOmitEmpty);
  }
};

struct SlackHistoryTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Channel;
  double Days = 0;
  std::int64_t Limit = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("channel", s.Channel);
    v("days", s.Days, json::kOmitEmpty);
    v("limit", s.Limit, json::kOmitEmpty);
  }
};

struct SlackInviteTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Channel;
  std::string People;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("channel", s.Channel);
    v("people", s.People);
  }
};

struct SlackLinkTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string URL;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("url", s.URL);
  }
};

struct SlackReactTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Channel;
  std::string TS;
  std::string Emoji;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("channel", s.Channel);
    v("ts", s.TS);
    v("emoji", s.Emoji);
  }
};

struct SlackSearchTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Query;
  std::int64_t Count = 0;
  std::int64_t Page = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("query", s.Query);
    v("count", s.Count, json::kOmitEmpty);
    v("page", s.Page, json::kOmitEmpty);
  }
};

struct SlackSendTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Channel;
  std::string Text;
  std::string ThreadTS;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("channel", s.Channel);
    v("text", s.Text);
    v("thread_ts", s.ThreadTS, json::kOmitEmpty);
  }
};

struct SlackThreadTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Channel;
  std::string TS;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("channel", s.Channel);
    v("ts", s.TS);
  }
};

struct StripeAccountUseTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string AccountID;
  std::string Mode;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("account_id", s.AccountID);
    v("mode", s.Mode);
  }
};

struct StripeChartTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Title;
  std::string Key;
  std::string Subtitle;
  std::string Metrics;
  std::string From;
  std::string To;
  std::string Granularity;
  std::string GroupBy;
  std::string Filters;
  std::string Currency;
  std::string Timezone;
  std::string ValueUnit;
  std::string SQL;
  std::string Mark;
  std::string X;
  std::string Y;
  std::string Series;
  std::string XLabel;
  std::string YLabel;
  std::string YUnit;
  std::string TimeUnit;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("title", s.Title);
    v("key", s.Key);
    v("subtitle", s.Subtitle, json::kOmitEmpty);
    v("metrics", s.Metrics, json::kOmitEmpty);
    v("from", s.From, json::kOmitEmpty);
    v("to", s.To, json::kOmitEmpty);
    v("granularity", s.Granularity, json::kOmitEmpty);
    v("group_by", s.GroupBy, json::kOmitEmpty);
    v("filters", s.Filters, json::kOmitEmpty);
    v("currency", s.Currency, json::kOmitEmpty);
    v("timezone", s.Timezone, json::kOmitEmpty);
    v("value_unit", s.ValueUnit, json::kOmitEmpty);
    v("sql", s.SQL, json::kOmitEmpty);
    v("mark", s.Mark, json::kOmitEmpty);
    v("x", s.X, json::kOmitEmpty);
    v("y", s.Y, json::kOmitEmpty);
    v("series", s.Series, json::kOmitEmpty);
    v("x_label", s.XLabel, json::kOmitEmpty);
    v("y_label", s.YLabel, json::kOmitEmpty);
    v("y_unit", s.YUnit, json::kOmitEmpty);
    v("time_unit", s.TimeUnit, json::kOmitEmpty);
  }
};

struct StripeTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string ArgsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("args_str", s.ArgsStr);
  }
};

struct TreeRawTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string ArgsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("args_str", s.ArgsStr);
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

struct VideoFramesTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string LocalPath;
  std::string TimestampsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("local_path", s.LocalPath);
    v("timestamps_str", s.TimestampsStr);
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

struct WorkstationDeviceNameSetTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string DeviceName;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("device_name", s.DeviceName);
  }
};

struct WorkstationStatusTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
  }
};

struct WorktreeRawTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string ArgsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("args_str", s.ArgsStr);
  }
};

struct XcodeBuildTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;
  std::string ArgsStr;
  std::string DeviceName;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
    v("args_str", s.ArgsStr);
    v("device_name", s.DeviceName);
  }
};

struct XcodegenTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Repo;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("repo", s.Repo);
  }
};
}  // namespace entities
