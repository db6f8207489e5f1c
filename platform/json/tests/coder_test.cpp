#include "platform/json/coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace platform::json {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

const TimePoint k2001 = TimePoint(seconds(978307200));

TEST(JsonDateTest, SecondsSince2001BothWays) {
  struct Case {
    TimePoint time;
    double seconds;
  };
  const Case cases[] = {
      {k2001, 0},
      {k2001 + milliseconds(1500), 1.5},
      {k2001 - milliseconds(250), -0.25},                                 // a fraction before 2001
      {k2001 - seconds(2) - milliseconds(750), -2.75},                    // floor is not truncation
      {TimePoint(), -978307200},                                          // 1970
      {TimePoint() - seconds(86400), -978393600},                         // before 1970
      {TimePoint(seconds(1797462000)) + milliseconds(500), 819154800.5},  // 2026-12-17 23:00:00.5
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.time), c.seconds) << c.seconds;
    EXPECT_EQ(DecodeDate(c.seconds), c.time) << c.seconds;
  }
}

TEST(JsonDateTest, WholeMicrosecondsReadBackEqual) {
  // A double holds these dates to well under a microsecond, and reading rounds to the nearest.
  for (auto t : {TimePoint(seconds(1797462000)) + microseconds(123457),
                 TimePoint(seconds(1797462000)) + microseconds(999999), k2001 - microseconds(1),
                 TimePoint(seconds(4102444800)) + microseconds(1)}) {
    EXPECT_EQ(DecodeDate(EncodeDate(t)), t);
  }
}

TEST(JsonDateTest, OutOfRangeDatesAreRefusedByReadersAndHeldByDecode) {
  const auto doc = nlohmann::json::parse(R"({"huge": 1e300, "negative": -1e300, "ok": -31.5})");
  for (const char* name : {"huge", "negative"}) {
    auto date = RequiredDate(doc, name);
    ASSERT_FALSE(date.has_value()) << name;
    EXPECT_EQ(date.error().message(), fmt::format("\"{}\" is not a date in range", name));
    EXPECT_FALSE(OptionalDate(doc, name).has_value());
  }
  EXPECT_EQ(RequiredDate(doc, "ok").value(), k2001 - milliseconds(31500));
  // No undefined conversion: held at the limit.
  EXPECT_EQ(DecodeDate(1e300), DecodeDate(kMaxDateSeconds));
  EXPECT_EQ(DecodeDate(-1e300), DecodeDate(-kMaxDateSeconds));
  EXPECT_EQ(DecodeDate(std::nan("")), k2001);
}

TEST(JsonBytesTest, PaddedBase64BothWays) {
  EXPECT_EQ(EncodeBytes("f"), "Zg==");
  EXPECT_EQ(EncodeBytes("fo"), "Zm8=");
  EXPECT_EQ(EncodeBytes(""), "");
  const std::string binary("\0\xff\x10 key", 7);
  EXPECT_EQ(DecodeBytes(EncodeBytes(binary)).value(), binary);
  EXPECT_EQ(DecodeBytes("Zm8=").value(), "fo");
  for (const char* bad : {"Zg", "Zm8", "Zg=", "Z===", "Zg==Zg==", "Zm9v!", "Zm 9v"}) {
    EXPECT_FALSE(DecodeBytes(bad).has_value()) << bad;
  }
}

TEST(JsonReadersTest, RequiredAndOptionalMembers) {
  const auto doc = nlohmann::json::parse(R"({
    "name": "ada", "admin": true, "none": null, "count": 3, "whole": 49.0, "half": 2.5,
    "negative": -1, "big": 4294967296, "size": 13.5, "key": "AAEC", "badKey": "AAE",
    "date": 819154800.5
  })");

  EXPECT_EQ(RequiredString(doc, "name").value(), "ada");
  EXPECT_TRUE(RequiredBool(doc, "admin").value());
  EXPECT_DOUBLE_EQ(RequiredDouble(doc, "size").value(), 13.5);
  EXPECT_DOUBLE_EQ(RequiredDouble(doc, "count").value(), 3);
  EXPECT_EQ(RequiredInt64(doc, "count").value(), 3);
  EXPECT_EQ(RequiredInt64(doc, "negative").value(), -1);
  EXPECT_EQ(RequiredUInt32(doc, "whole").value(), 49u);
  EXPECT_EQ(RequiredBytes(doc, "key").value(), std::string("\0\1\2", 3));
  EXPECT_EQ(OptionalString(doc, "name").value(), "ada");
  EXPECT_FALSE(OptionalString(doc, "none").value().has_value());
  EXPECT_FALSE(OptionalString(doc, "absent").value().has_value());
  EXPECT_FALSE(OptionalBool(doc, "absent").value().has_value());
  EXPECT_EQ(OptionalBool(doc, "admin").value(), true);
  EXPECT_FALSE(OptionalBytes(doc, "none").value().has_value());
  EXPECT_FALSE(OptionalDate(doc, "absent").value().has_value());
  EXPECT_EQ(OptionalDate(doc, "date").value(), TimePoint(seconds(1797462000)) + milliseconds(500));

  struct Failure {
    base::Result<void> result;
    std::string message;
  };
  auto status = [](const auto& result) -> base::Result<void> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const Failure failures[] = {
      {status(RequiredString(doc, "absent")), "missing \"absent\""},
      {status(RequiredString(doc, "none")), "missing \"none\""},
      {status(RequiredString(doc, "count")), "\"count\" is not a string"},
      {status(RequiredBool(doc, "name")), "\"name\" is not a bool"},
      {status(RequiredDouble(doc, "name")), "\"name\" is not a number"},
      {status(RequiredInt64(doc, "half")),
       "\"half\" is not a whole number from -9223372036854775808 to 9223372036854775807"},
      {status(RequiredUInt32(doc, "negative")),
       "\"negative\" is not a whole number from 0 to "
       "4294967295"},
      {status(RequiredUInt32(doc, "big")), "\"big\" is not a whole number from 0 to 4294967295"},
      {status(RequiredDate(doc, "name")), "\"name\" is not a date (a number of seconds)"},
      {status(RequiredBytes(doc, "count")), "\"count\" is not base64 data"},
      {status(OptionalString(doc, "admin")), "\"admin\" is not a string"},
      {status(OptionalBool(doc, "name")), "\"name\" is not a bool"},
      {status(RequiredString(nlohmann::json::array(), "name")), "missing \"name\""},
  };
  for (const auto& f : failures) {
    ASSERT_FALSE(f.result.has_value()) << f.message;
    EXPECT_EQ(f.result.error().message(), f.message);
  }
  auto bad_key = RequiredBytes(doc, "badKey");
  ASSERT_FALSE(bad_key.has_value());
  EXPECT_TRUE(bad_key.error().message().starts_with("\"badKey\": ")) << bad_key.error().message();
  EXPECT_FALSE(OptionalBytes(doc, "badKey").has_value());
}

TEST(JsonParseTest, RefusesBadTextAndDeepNestingWithoutThrowing) {
  EXPECT_EQ(Parse(R"({"a":[1,{"b":null}]})").value()["a"][1]["b"], nullptr);
  EXPECT_FALSE(Parse("{\"a\":").has_value());
  EXPECT_FALSE(Parse("").has_value());
  EXPECT_FALSE(Parse("\"\xff\"").has_value());  // not UTF-8

  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(Parse(nested(kMaxDepth)).has_value());
  auto deep = Parse(nested(kMaxDepth + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message(), "invalid JSON: nested deeper than 100 levels");
  EXPECT_FALSE(Parse(nested(1'000'000)).has_value());
  // Brackets inside strings are text, not nesting.
  const auto text = "[\"" + std::string(500, '[') + "\\\"{\"]";
  EXPECT_TRUE(Parse(text).has_value());
}

TEST(JsonDumpTest, CompactTextAndAnErrorForInvalidUtf8) {
  nlohmann::json value = {{"b", 1}, {"a", "x"}};
  EXPECT_EQ(Dump(value).value(), R"({"a":"x","b":1})");
  auto bad = Dump(nlohmann::json{{"token", "secret\xff"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace platform::json
