#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/go_format.h"

namespace base {
namespace {

TEST(GoFormat, QuoteEscapesC1ControlsAndNonAsciiSpacesLikeGo) {
  // Go's strconv.Quote keeps only graphic characters and the ASCII space.
  const struct {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"\u0080", R"("\u0080")"}, {"\u0085", R"("\u0085")"}, {"\u009f", R"("\u009f")"},
      {"\u00a0", R"("\u00a0")"}, {"\u1680", R"("\u1680")"}, {"\u2000", R"("\u2000")"},
      {"\u2007", R"("\u2007")"}, {"\u200a", R"("\u200a")"}, {"\u202f", R"("\u202f")"},
      {"\u205f", R"("\u205f")"}, {"\u3000", R"("\u3000")"}, {"\u2029", R"("\u2029")"},
      {"a b", R"("a b")"},       {"\u00a1", "\"\u00a1\""},  {"\u2010", "\"\u2010\""},
      {"\u3001", "\"\u3001\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

TEST(GoFormat, OutsideValuesInErrorsAreCutWithTheirLength) {
  const std::string at_bound(kMaxQuotedValue, 'a');
  EXPECT_EQ(QuoteForError(at_bound), Quote(at_bound));
  EXPECT_EQ(QuoteForError(at_bound + "b"), "\"" + at_bound + "…\" (201 bytes)");
  // The cut falls between code points: "é" (2 bytes) would straddle the bound.
  const std::string straddling = std::string(kMaxQuotedValue - 1, 'a') + "\u00e9";
  EXPECT_EQ(QuoteForError(straddling),
            "\"" + std::string(kMaxQuotedValue - 1, 'a') + "…\" (201 bytes)");
  const ValueForError cut = CutForError(std::string(50'000'000, '7'));
  EXPECT_EQ(cut.text, std::string(kMaxQuotedValue, '7') + "…");
  EXPECT_EQ(cut.note, " (50000000 bytes)");
  EXPECT_EQ(CutForError("short").text, "short");
  EXPECT_EQ(CutForError("short").note, "");
}

TEST(JsonQuote, EscapesLikeGoEncodingJson) {
  const struct {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate: three bad bytes
      {"\xe2\x82", R"("\ufffd\ufffd")"},            // a sequence cut short
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},         // a real U+FFFD stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.want) << c.want;
}

TEST(JsonFloat, ShortestTextOfEachWidth) {
  const struct {
    float in;
    std::string_view want;
  } floats[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.0f, "1"},
      {0.7f, "0.7"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {1e20f, "100000000000000000000"},
      {123456789.0f, "123456790"},
      {1e21f, "1e+21"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-10f, "1.5e-10"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
  };
  for (const auto& c : floats) EXPECT_EQ(JsonFloat32(c.in).value_or("?"), c.want) << c.want;

  const struct {
    double in;
    std::string_view want;
  } doubles[] = {
      {0.1, "0.1"},        {static_cast<double>(0.7f), "0.699999988079071"},
      {42, "42"},          {1e21, "1e+21"},
      {123e-9, "1.23e-7"}, {-1234.5678, "-1234.5678"},
  };
  for (const auto& c : doubles) EXPECT_EQ(JsonFloat64(c.in).value_or("?"), c.want) << c.want;

  EXPECT_FALSE(JsonFloat32(std::nanf("")).has_value());
  EXPECT_FALSE(JsonFloat32(std::numeric_limits<float>::infinity()).has_value());
  EXPECT_FALSE(JsonFloat64(-std::numeric_limits<double>::infinity()).has_value());
}

TEST(Rfc3339Nano, UtcWithTrimmedFraction) {
  EXPECT_EQ(Rfc3339Nano(0, 0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Rfc3339Nano(-62135596800, 0), "0001-01-01T00:00:00Z");
  EXPECT_EQ(Rfc3339Nano(1700000000, 500000000), "2023-11-14T22:13:20.5Z");
  EXPECT_EQ(Rfc3339Nano(1700000000, 123), "2023-11-14T22:13:20.000000123Z");
  EXPECT_EQ(Rfc3339Nano(-1, 0), "1969-12-31T23:59:59Z");
  EXPECT_EQ(Rfc3339Nano(951782400, 0), "2000-02-29T00:00:00Z");
  EXPECT_EQ(Rfc3339Nano(-62167219200, 0), "0000-01-01T00:00:00Z");
  EXPECT_EQ(Rfc3339Nano(253402300799, 999999999), "9999-12-31T23:59:59.999999999Z");
  EXPECT_FALSE(Rfc3339Nano(253402300800, 0).has_value());
  EXPECT_FALSE(Rfc3339Nano(-62167219201, 0).has_value());
  EXPECT_FALSE(Rfc3339Nano(std::numeric_limits<int64_t>::min(), 0).has_value());
}

TEST(GoFormat, DurationsAsGoPrintsThem) {
  using namespace std::chrono_literals;
  const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
      {0s, "0s"},        {850ms, "850ms"},
      {45s, "45s"},      {120s, "2m0s"},
      {3600s, "1h0m0s"}, {1500ms, "1.5s"},
      {999ns, "999ns"},  {1500ns, "1.5µs"},
      {-2s, "-2s"},      {3723s + 5ms, "1h2m3.005s"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(GoDuration(duration), text);
}

}  // namespace
}  // namespace base
