#pragma once

#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of documents: the local document folder, and the documents and tags of the
// user's account. Their keys and forms: tasks/forms.h.
namespace entities {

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

struct GetUserTagsTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
  }
};

}  // namespace entities
