#pragma once

#include <cstdint>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of reading files of a repository, and frames of a local video. Their keys and
// forms: tasks/forms.h.
namespace entities {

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

}  // namespace entities
