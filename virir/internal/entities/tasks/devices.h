#pragma once

#include <optional>
#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of the user's devices: notifications, a device's location, and opening the app
// on one. Their keys and forms: tasks/forms.h.
namespace entities {

struct DeviceLocationTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Reason;
  std::string Device;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("reason", s.Reason);
    v("device", s.Device, json::kOmitEmpty);
  }
};

struct NotificationCancelTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string NotificationID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("notification_id", s.NotificationID);
  }
};

struct NotificationPermissionRequestTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Device;
  std::string Reason;
  std::optional<bool> TimeSensitive;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("device", s.Device, json::kOmitEmpty);
    v("reason", s.Reason, json::kOmitEmpty);
    v("time_sensitive", s.TimeSensitive, json::kOmitEmpty);
  }
};

struct NotificationScheduleTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string DeliverAt;
  std::string Title;
  std::string Body;
  std::string Key;
  std::string ThreadKey;
  std::optional<bool> TimeSensitive;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("deliver_at", s.DeliverAt);
    v("title", s.Title);
    v("body", s.Body);
    v("key", s.Key, json::kOmitEmpty);
    v("thread_key", s.ThreadKey, json::kOmitEmpty);
    v("time_sensitive", s.TimeSensitive, json::kOmitEmpty);
  }
};

struct NotificationsScheduledListTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
  }
};

struct OpenAppTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Screen;
  std::string ThreadID;
  std::string Device;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("screen", s.Screen, json::kOmitEmpty);
    v("thread_id", s.ThreadID, json::kOmitEmpty);
    v("device", s.Device, json::kOmitEmpty);
  }
};

}  // namespace entities
