#pragma once

#include <cstdint>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of Slack: channels, messages, files, reactions and invitations. Their keys and
// forms: tasks/forms.h.
namespace entities {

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

}  // namespace entities
