#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "common/v1/artifact_types.pb.h"

// A chart over a table of query results: axes, series and points, and the spacing of a time
// axis.
namespace rules::artifacts {

inline constexpr size_t kMaxChartSeries = 12;

enum class ChartColumnKind { kText, kNumber, kDate, kDateTime, kTimestamp, kOther };

struct ChartColumn {
  std::string name;
  ChartColumnKind kind = ChartColumnKind::kText;
  std::string type_name;  // the type as the query names it, for messages
};

// A point in time: seconds since 1970-01-01 UTC and a fraction.
struct ChartTime {
  int64_t seconds = 0;
  int32_t nanos = 0;  // 0 to 999,999,999
};

struct ChartCell {
  bool null = false;
  std::string text;               // the value as text
  std::optional<double> number;   // the value, when it is a number
  std::optional<ChartTime> time;  // the value, when it is a date, a date-time or a timestamp
};

using ChartRow = std::vector<ChartCell>;

struct ChartRequest {
  size_t x_column = 0;
  size_t y_column = 0;
  std::optional<size_t> series_column;
  std::string x_label;  // empty: the x column's name
  std::string y_label;  // empty: the y column's name
  std::string unit;     // unit of the values
  std::string subtitle;
  std::string mark;       // "line", "bar", "area" or "point"; anything else: the default
  std::string time_unit;  // "hour", "day", "week" or "month"; anything else: from the points
  bool rows_cut = false;  // the results hold only part of the query's rows
};

// The horizontal axis's scale for a column: time for dates, date-times and timestamps, number
// for numbers, category otherwise.
common::v1::ChartScale ScaleOfColumn(ChartColumnKind kind);

// A category label: the cell's text, "(empty)" for an empty text, "(null)" for no value.
std::string CategoryLabel(const ChartCell& cell);

// The spacing of time points, from the smallest gap between distinct points: month when every
// point falls on the first of a month at midnight (UTC) and the gap is at least 28 days, else
// week, day or hour when the gap is a whole number of them; when none fits and `dates` is true,
// day; unspecified otherwise (and for fewer than two distinct points without `dates`).
common::v1::ChartTimeUnit InferTimeUnit(std::span<const ChartTime> points, bool dates);

// The chart. Fails when a column index is out of range, or the y column is not numeric ("y
// column %q is %s; it must be numeric"). Rows whose value is not a finite number, or whose x has
// no value of the axis's kind, are skipped; rows beyond 12 series are left out and the chart is
// `truncated` (so it is when `rows_cut`); points are sorted by x except on a category axis.
base::Result<common::v1::ChartArtifact> BuildChart(std::span<const ChartColumn> columns,
                                                   std::span<const ChartRow> rows,
                                                   const ChartRequest& request);

}  // namespace rules::artifacts
