#include "rules/diagnostics/utf8_text.h"

#include <gtest/gtest.h>

namespace rules::diagnostics {
namespace {

constexpr const char* kR = "\xef\xbf\xbd";  // U+FFFD

TEST(Utf8Text, ReplacesEachMaximalInvalidSubsequence) {
  const std::string r = kR;
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"plain {\"a\":1}", "plain {\"a\":1}"},
      {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
      {"\xff", r},
      {"a\x80"
       "b",
       "a" + r + "b"},
      {"\xe2\x82", r},                      // truncated at the end: one replacement
      {"\xe2\x28\xa1", r + "(" + r},        // a lead, then a byte that does not continue it
      {"\xf0\x80\x80", r + r + r},          // overlong four-byte form
      {"\xed\xa0\x80", r + r + r},          // a surrogate
      {"\xc0\xaf", r + r},                  // overlong two-byte form
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xf0\x9f\x98", r},                  // three of four bytes
      {"\xf0\x9f\x98"
       "x",
       r + "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToValidUtf8(c.bytes), c.text);
}

}  // namespace
}  // namespace rules::diagnostics
