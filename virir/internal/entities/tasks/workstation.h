#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of setting up the workstation: its status and name, the repository keys and
// clones, the projects folder, GitHub, add-on sign-in, and the end of set-up. Their keys and forms:
// tasks/forms.h.
namespace entities {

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

}  // namespace entities
