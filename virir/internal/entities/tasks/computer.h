#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of computer use: reading and driving the apps of the workstation. Their keys and
// forms: tasks/forms.h.
namespace entities {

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

}  // namespace entities
