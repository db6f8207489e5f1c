#pragma once

#include <string>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/forms.h"

// The task records of Stripe: the account in use, commands and charts. Their keys and forms:
// tasks/forms.h.
namespace entities {

struct StripeAccountUseTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string AccountID;
  std::string Mode;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("account_id", s.AccountID);
    v("mode", s.Mode);
  }
};

struct StripeChartTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string Title;
  std::string Key;
  std::string Subtitle;
  std::string Metrics;
  std::string From;
  std::string To;
  std::string Granularity;
  std::string GroupBy;
  std::string Filters;
  std::string Currency;
  std::string Timezone;
  std::string ValueUnit;
  std::string SQL;
  std::string Mark;
  std::string X;
  std::string Y;
  std::string Series;
  std::string XLabel;
  std::string YLabel;
  std::string YUnit;
  std::string TimeUnit;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("title", s.Title);
    v("key", s.Key);
    v("subtitle", s.Subtitle, json::kOmitEmpty);
    v("metrics", s.Metrics, json::kOmitEmpty);
    v("from", s.From, json::kOmitEmpty);
    v("to", s.To, json::kOmitEmpty);
    v("granularity", s.Granularity, json::kOmitEmpty);
    v("group_by", s.GroupBy, json::kOmitEmpty);
    v("filters", s.Filters, json::kOmitEmpty);
    v("currency", s.Currency, json::kOmitEmpty);
    v("timezone", s.Timezone, json::kOmitEmpty);
    v("value_unit", s.ValueUnit, json::kOmitEmpty);
    v("sql", s.SQL, json::kOmitEmpty);
    v("mark", s.Mark, json::kOmitEmpty);
    v("x", s.X, json::kOmitEmpty);
    v("y", s.Y, json::kOmitEmpty);
    v("series", s.Series, json::kOmitEmpty);
    v("x_label", s.XLabel, json::kOmitEmpty);
    v("y_label", s.YLabel, json::kOmitEmpty);
    v("y_unit", s.YUnit, json::kOmitEmpty);
    v("time_unit", s.TimeUnit, json::kOmitEmpty);
  }
};

struct StripeTask {
  static constexpr TaskForms kForms = TaskForms::kToonAndXml;

  std::string TaskType;
  std::string ArgsStr;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("task_type", s.TaskType);
    v("args_str", s.ArgsStr);
  }
};

}  // namespace entities
