#include "schemas/rules/artifacts/chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rules::artifacts {
namespace {

ChartCell Text(std::string text) {
  ChartCell cell;
  cell.text = std::move(text);
  return cell;
}
ChartCell Null() {
  ChartCell cell;
  cell.null = true;
  return cell;
}
ChartCell Number(double value) {
  ChartCell cell = Text(std::to_string(value));
  cell.number = value;
  return cell;
}
ChartCell Time(int64_t seconds) {
  ChartCell cell = Text("t");
  cell.time = ChartTime{seconds, 0};
  return cell;
}
ChartRequest Request(size_t x, size_t y, std::optional<size_t> series = std::nullopt) {
  ChartRequest request;
  request.x_column = x;
  request.y_column = y;
  request.series_column = series;
  return request;
}

constexpr int64_t kDay = 86400;
// 2024-01-01T00:00:00Z.
constexpr int64_t kJan1 = 1704067200;

TEST(ChartTest, ThirteenGroupsGiveTwelveSeries) {
  const std::vector<ChartColumn> columns = {{"region", ChartColumnKind::kText, "VARCHAR"},
                                            {"sales", ChartColumnKind::kNumber, "BIGINT"},
                                            {"team", ChartColumnKind::kText, "VARCHAR"}};
  std::vector<ChartRow> rows;
  for (int group = 0; group < 13; ++group) {
    rows.push_back({Text("north"), Number(group), Text("team " + std::to_string(group))});
  }
  const auto chart = BuildChart(columns, rows, Request(0, 1, 2));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->series_size(), 12);
  EXPECT_TRUE(chart->truncated());
  EXPECT_EQ(chart->series(0).name(), "team 0");
  EXPECT_EQ(chart->series(0).mark(), common::v1::CHART_MARK_BAR);
  EXPECT_EQ(chart->x_axis().scale(), common::v1::CHART_SCALE_CATEGORY);
  EXPECT_EQ(chart->x_axis().label(), "region");
  EXPECT_EQ(chart->y_axis().scale(), common::v1::CHART_SCALE_NUMBER);

  rows.pop_back();
  EXPECT_FALSE(BuildChart(columns, rows, Request(0, 1, 2))->truncated());
}

TEST(ChartTest, PointsLabelsAndSkippedRows) {
  const std::vector<ChartColumn> columns = {{"x", ChartColumnKind::kNumber, "DOUBLE"},
                                            {"y", ChartColumnKind::kNumber, "DOUBLE"},
                                            {"label", ChartColumnKind::kText, "VARCHAR"}};
  const std::vector<ChartRow> rows = {
      {Number(3), Number(30), Text("")},   {Number(1), Number(10), Null()},
      {Number(2), Null(), Text("a")},       // no value: skipped
      {Number(2), Text("n/a"), Text("a")},  // not a number: skipped
      {Null(), Number(5), Text("a")},       // no x on a number axis: skipped
      {Number(2), Number(20), Text("")},
  };
  ChartRequest request = Request(0, 1, 2);
  request.y_label = "Amount";
  request.unit = "USD";
  const auto chart = BuildChart(columns, rows, request);
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->series_size(), 2);
  EXPECT_EQ(chart->series(0).name(), "(empty)");
  EXPECT_EQ(chart->series(1).name(), "(null)");
  // Sorted by x on a number axis.
  ASSERT_EQ(chart->series(0).points_size(), 2);
  EXPECT_EQ(chart->series(0).points(0).number(), 2);
  EXPECT_EQ(chart->series(0).points(1).y(), 30);
  EXPECT_EQ(chart->series(0).mark(), common::v1::CHART_MARK_LINE);
  EXPECT_EQ(chart->y_axis().label(), "Amount");
  EXPECT_EQ(chart->y_axis().unit(), "USD");
  EXPECT_FALSE(chart->truncated());

  const auto text_y = BuildChart(columns, rows, Request(0, 2));
  ASSERT_FALSE(text_y);
  EXPECT_EQ(text_y.error().message(), "y column \"label\" is VARCHAR; it must be numeric");
  EXPECT_FALSE(BuildChart(columns, rows, Request(5, 1)));
}

TEST(ChartTest, TimeUnits) {
  const auto unit = [](std::vector<int64_t> seconds, bool dates = false) {
    std::vector<ChartTime> times;
    for (int64_t s : seconds) times.push_back({s, 0});
    return InferTimeUnit(times, dates);
  };
  // Midnight on the first days of consecutive months (31, 29 and 31 days apart).
  EXPECT_EQ(unit({kJan1, kJan1 + 31 * kDay, kJan1 + 60 * kDay, kJan1 + 91 * kDay}),
            common::v1::CHART_TIME_UNIT_MONTH);
  // Seven days apart at other times.
  EXPECT_EQ(unit({kJan1 + 3600, kJan1 + 3600 + 7 * kDay, kJan1 + 3600 + 14 * kDay}),
            common::v1::CHART_TIME_UNIT_WEEK);
  EXPECT_EQ(unit({kJan1, kJan1 + 2 * kDay}), common::v1::CHART_TIME_UNIT_DAY);
  EXPECT_EQ(unit({kJan1, kJan1 + 7200, kJan1 + 7200}), common::v1::CHART_TIME_UNIT_HOUR);
  EXPECT_EQ(unit({kJan1, kJan1 + 90}), common::v1::CHART_TIME_UNIT_UNSPECIFIED);
  EXPECT_EQ(unit({kJan1}), common::v1::CHART_TIME_UNIT_UNSPECIFIED);
  EXPECT_EQ(unit({kJan1}, true), common::v1::CHART_TIME_UNIT_DAY);
  // Points before 1970 fall on month starts too.
  EXPECT_EQ(unit({-2678400, 0}), common::v1::CHART_TIME_UNIT_MONTH);  // 1969-12-01, 1970-01-01

  const std::vector<ChartColumn> columns = {{"day", ChartColumnKind::kDate, "DATE"},
                                            {"n", ChartColumnKind::kNumber, "INT"}};
  const std::vector<ChartRow> rows = {{Time(kJan1 + 2 * kDay), Number(2)},
                                      {Time(kJan1), Number(1)}};
  const auto chart = BuildChart(columns, rows, Request(0, 1));
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->x_axis().scale(), common::v1::CHART_SCALE_TIME);
  EXPECT_EQ(chart->x_axis().time_unit(), common::v1::CHART_TIME_UNIT_DAY);
  EXPECT_EQ(chart->series(0).points(0).time().seconds(), kJan1);
  EXPECT_EQ(chart->series(0).name(), "");
  ChartRequest asked_request = Request(0, 1);
  asked_request.mark = "area";
  asked_request.time_unit = "month";
  const auto asked = BuildChart(columns, rows, asked_request);
  EXPECT_EQ(asked->x_axis().time_unit(), common::v1::CHART_TIME_UNIT_MONTH);
  EXPECT_EQ(asked->series(0).mark(), common::v1::CHART_MARK_AREA);
}

}  // namespace
}  // namespace rules::artifacts
