#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of file edits: the line-edit operations, the edit lists that carry them (XML
// only), and the check of an edited file. Their keys and forms: tasks/forms.h.
namespace entities {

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

}  // namespace entities
