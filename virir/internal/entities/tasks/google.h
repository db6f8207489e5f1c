#pragma once

#include <optional>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of Google: sign-in, accounts, the OAuth client and console pages, gws commands
// and Google scripts. Their keys and forms: tasks/forms.h.
namespace entities {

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

}  // namespace entities
