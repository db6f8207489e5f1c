#pragma once

#include <cstdint>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of commands run on the workstation: shell commands and their background jobs,
// direri-agent's own commands, git worktrees and the Xcode tools. Their keys and forms:
// tasks/forms.h.
namespace entities {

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
