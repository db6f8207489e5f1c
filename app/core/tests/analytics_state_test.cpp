#include "app/core/analytics_state.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(AnalyticsState, FileForm) {
  AnalyticsState state;
  state.installationID = "I";
  state.sessionID = "S";
  EXPECT_EQ(EncodeAnalyticsState(state), R"({"installationID":"I","sessionID":"S","queue":[]})");

  state.lastEventAt = platform::json::DecodeDate(10.5);
  state.queue.push_back({.id = "0F8FAD5B-D9CB-469F-A165-70867728950E",
                         .name = "screen_viewed",
                         .timestamp = platform::json::DecodeDate(-2.25),
                         .sessionID = "S",
                         .properties = {{"screen", AnalyticsValue::string("dash\xff")}},
                         .stored = {}});
  const std::string text = EncodeAnalyticsState(state);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["lastEventAt"], 10.5);
  EXPECT_EQ(json["queue"][0]["timestamp"], -2.25);
  // Invalid UTF-8 from a recorder is repaired, not a failed save.
  EXPECT_EQ(json["queue"][0]["properties"]["screen"]["string"]["_0"], "dash\xEF\xBF\xBD");

  auto decoded = DecodeAnalyticsState(text);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  EXPECT_EQ(decoded->lastEventAt, state.lastEventAt);
  ASSERT_EQ(decoded->queue.size(), 1u);
  EXPECT_EQ(decoded->queue[0].timestamp, state.queue[0].timestamp);
  EXPECT_EQ(decoded->queue[0].id, state.queue[0].id);
}

TEST(AnalyticsState, FreshStatesDiffer) {
  const auto a = AnalyticsState::Fresh();
  const auto b = AnalyticsState::Fresh();
  EXPECT_NE(a.installationID, b.installationID);
  EXPECT_NE(a.installationID, a.sessionID);
  EXPECT_EQ(a.installationID.size(), 36u);
  EXPECT_FALSE(a.lastEventAt.has_value());
  EXPECT_TRUE(a.queue.empty());
}

TEST(AnalyticsState, DecodeErrorsNameTheMember) {
  auto decoded = DecodeAnalyticsState(
      R"({"installationID":"I","sessionID":"S","queue":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"n","timestamp":1,"sessionID":"S","properties":{"p":{"int":{"_0":"x"}}}}]})");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message(),
            "read analytics state: type mismatch at queue[0].properties.p.int._0: expected an "
            "integer");
}

}  // namespace
}  // namespace core
