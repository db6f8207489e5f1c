#pragma once

#include <cstdint>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of opening things on the workstation: an editor at a line, a terminal, a web
// page. Their keys and forms: tasks/forms.h.
namespace entities {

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

}  // namespace entities
