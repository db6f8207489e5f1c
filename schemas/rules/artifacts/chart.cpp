#include "schemas/rules/artifacts/chart.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "base/go_format.h"

namespace rules::artifacts {
namespace {

using common::v1::ChartPoint;
using common::v1::ChartScale;
using common::v1::ChartTimeUnit;

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kWeek = 7 * kDay;
// The range of google.protobuf.Timestamp: 0001-01-01 to 9999-12-31.
constexpr int64_t kMinSeconds = -62135596800;
constexpr int64_t kMaxSeconds = 253402300799;

bool ValidTime(const ChartTime& time) {
  return time.seconds >= kMinSeconds && time.seconds <= kMaxSeconds && time.nanos >= 0 &&
         time.nanos <= 999'999'999;
}

__int128 Nanoseconds(const ChartTime& time) {
  return static_cast<__int128>(time.seconds) * 1'000'000'000 + time.nanos;
}

bool FirstOfMonthAtMidnight(const ChartTime& time) {
  if (time.nanos != 0) return false;
  const int64_t days =
      time.seconds >= 0 ? time.seconds / kDay : -((-time.seconds + kDay - 1) / kDay);
  if (time.seconds - days * kDay != 0) return false;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return date.day() == std::chrono::day{1};
}

common::v1::ChartMark MarkOf(std::string_view mark, ChartScale scale) {
  if (mark == "line") return common::v1::CHART_MARK_LINE;
  if (mark == "bar") return common::v1::CHART_MARK_BAR;
  if (mark == "area") return common::v1::CHART_MARK_AREA;
  if (mark == "point") return common::v1::CHART_MARK_POINT;
  return scale == common::v1::CHART_SCALE_CATEGORY ? common::v1::CHART_MARK_BAR
                                                   : common::v1::CHART_MARK_LINE;
}

std::optional<ChartTimeUnit> AskedTimeUnit(std::string_view unit) {
  if (unit == "hour") return common::v1::CHART_TIME_UNIT_HOUR;
  if (unit == "day") return common::v1::CHART_TIME_UNIT_DAY;
  if (unit == "week") return common::v1::CHART_TIME_UNIT_WEEK;
  if (unit == "month") return common::v1::CHART_TIME_UNIT_MONTH;
  return std::nullopt;
}

// The x of a point on an axis of `scale`, or nothing when the cell has none of that kind.
std::optional<ChartPoint> PointAt(const ChartCell& x, ChartScale scale) {
  ChartPoint point;
  switch (scale) {
    case common::v1::CHART_SCALE_NUMBER:
      if (x.null || !x.number || !std::isfinite(*x.number)) return std::nullopt;
      point.set_number(*x.number);
      break;
    case common::v1::CHART_SCALE_TIME:
      if (x.null || !x.time || !ValidTime(*x.time)) return std::nullopt;
      point.mutable_time()->set_seconds(x.time->seconds);
      point.mutable_time()->set_nanos(x.time->nanos);
      break;
    default:
      point.set_category(CategoryLabel(x));
      break;
  }
  return point;
}

bool XLess(const ChartPoint& a, const ChartPoint& b) {
  if (a.has_time()) {
    return std::pair(a.time().seconds(), a.time().nanos()) <
           std::pair(b.time().seconds(), b.time().nanos());
  }
  return a.number() < b.number();
}

// Sorts by x, keeping the data's order among equal x.
void SortPoints(google::protobuf::RepeatedPtrField<ChartPoint>& points) {
  std::vector<int> order(static_cast<size_t>(points.size()));
  for (int i = 0; i < points.size(); ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (XLess(points[a], points[b])) return true;
    if (XLess(points[b], points[a])) return false;
    return a < b;
  });
  google::protobuf::RepeatedPtrField<ChartPoint> sorted;
  for (int i : order) *sorted.Add() = std::move(points[i]);
  points.Swap(&sorted);
}

}  // namespace

ChartScale ScaleOfColumn(ChartColumnKind kind) {
  switch (kind) {
    case ChartColumnKind::kDate:
    case ChartColumnKind::kDateTime:
    case ChartColumnKind::kTimestamp:
      return common::v1::CHART_SCALE_TIME;
    case ChartColumnKind::kNumber:
      return common::v1::CHART_SCALE_NUMBER;
    default:
      return common::v1::CHART_SCALE_CATEGORY;
  }
}

std::string CategoryLabel(const ChartCell& cell) {
  if (cell.null) return "(null)";
  if (cell.text.empty()) return "(empty)";
  return cell.text;
}

ChartTimeUnit InferTimeUnit(std::span<const ChartTime> points, bool dates) {
  std::vector<ChartTime> sorted(points.begin(), points.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const ChartTime& a, const ChartTime& b) { return Nanoseconds(a) < Nanoseconds(b); });
  std::optional<__int128> gap;
  for (size_t i = 1; i < sorted.size(); ++i) {
    const __int128 step = Nanoseconds(sorted[i]) - Nanoseconds(sorted[i - 1]);
    if (step > 0 && (!gap || step < *gap)) gap = step;
  }
  const auto whole = [&](int64_t seconds) {
    return gap && *gap % (static_cast<__int128>(seconds) * 1'000'000'000) == 0;
  };
  if (gap && *gap >= static_cast<__int128>(28 * kDay) * 1'000'000'000 &&
      std::all_of(sorted.begin(), sorted.end(), FirstOfMonthAtMidnight)) {
    return common::v1::CHART_TIME_UNIT_MONTH;
  }
  if (whole(kWeek)) return common::v1::CHART_TIME_UNIT_WEEK;
  if (whole(kDay)) return common::v1::CHART_TIME_UNIT_DAY;
  if (whole(kHour)) return common::v1::CHART_TIME_UNIT_HOUR;
  return dates ? common::v1::CHART_TIME_UNIT_DAY : common::v1::CHART_TIME_UNIT_UNSPECIFIED;
}

base::Result<common::v1::ChartArtifact> BuildChart(std::span<const ChartColumn> columns,
                                                   std::span<const ChartRow> rows,
                                                   const ChartRequest& request) {
  const auto in_range = [&](size_t column) { return column < columns.size(); };
  if (!in_range(request.x_column) || !in_range(request.y_column) ||
      (request.series_column && !in_range(*request.series_column))) {
    return base::Fail("the chart names a column that the results do not have");
  }
  const ChartColumn& x_column = columns[request.x_column];
  const ChartColumn& y_column = columns[request.y_column];
  if (y_column.kind != ChartColumnKind::kNumber) {
    return base::Fail(fmt::format("y column {} is {}; it must be numeric",
                                  base::Quote(y_column.name), y_column.type_name));
  }
  const ChartScale scale = ScaleOfColumn(x_column.kind);

  common::v1::ChartArtifact chart;
  chart.set_subtitle(request.subtitle);
  chart.set_truncated(request.rows_cut);
  common::v1::ChartAxis* x_axis = chart.mutable_x_axis();
  x_axis->set_label(request.x_label.empty() ? x_column.name : request.x_label);
  x_axis->set_scale(scale);
  common::v1::ChartAxis* y_axis = chart.mutable_y_axis();
  y_axis->set_label(request.y_label.empty() ? y_column.name : request.y_label);
  y_axis->set_scale(common::v1::CHART_SCALE_NUMBER);
  y_axis->set_unit(request.unit);
  const common::v1::ChartMark mark = MarkOf(request.mark, scale);

  std::map<std::string, int> series_index;  // series name to its place in `chart.series`
  const size_t needed =
      std::max({request.x_column, request.y_column, request.series_column.value_or(0)});
  for (const ChartRow& row : rows) {
    if (row.size() <= needed) continue;
    const ChartCell& y = row[request.y_column];
    if (y.null || !y.number || !std::isfinite(*y.number)) continue;
    std::optional<ChartPoint> point = PointAt(row[request.x_column], scale);
    if (!point) continue;
    point->set_y(*y.number);
    const std::string name =
        request.series_column ? CategoryLabel(row[*request.series_column]) : std::string();
    auto found = series_index.find(name);
    if (found == series_index.end()) {
      if (series_index.size() >= kMaxChartSeries) {
        chart.set_truncated(true);
        continue;
      }
      common::v1::ChartSeries* series = chart.add_series();
      series->set_name(name);
      series->set_mark(mark);
      found = series_index.emplace(name, chart.series_size() - 1).first;
    }
    *chart.mutable_series(found->second)->add_points() = std::move(*point);
  }

  if (scale != common::v1::CHART_SCALE_CATEGORY) {
    for (auto& series : *chart.mutable_series()) SortPoints(*series.mutable_points());
  }
  if (scale == common::v1::CHART_SCALE_TIME) {
    std::optional<ChartTimeUnit> unit = AskedTimeUnit(request.time_unit);
    if (!unit) {
      std::vector<ChartTime> times;
      for (const auto& series : chart.series()) {
        for (const auto& point : series.points()) {
          times.push_back({point.time().seconds(), point.time().nanos()});
        }
      }
      unit = InferTimeUnit(times, x_column.kind == ChartColumnKind::kDate);
    }
    x_axis->set_time_unit(*unit);
  }
  return chart;
}

}  // namespace rules::artifacts
