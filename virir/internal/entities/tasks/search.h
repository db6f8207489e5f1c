#pragma once

#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of raw searches of a repository: rg, find and tree. Their keys and forms:
// tasks/forms.h.
namespace entities {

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

}  // namespace entities
