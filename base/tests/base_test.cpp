#include <gtest/gtest.h>

#include "base/error.h"
#include "base/go_format.h"

namespace base {
namespace {

inline constexpr ErrorKind kMissing{"missing"};
inline constexpr ErrorKind kOther{"other"};

TEST(Error, WrapKeepsKindsAndAddsContext) {
  const Error inner(kMissing, "no key for epoch 3");
  const Error outer = inner.Wrap("failed to open history").Wrap(kOther, "could not resume");
  EXPECT_EQ(outer.message(), "could not resume: failed to open history: no key for epoch 3");
  EXPECT_TRUE(outer.Is(kMissing));
  EXPECT_TRUE(outer.Is(kOther));
  EXPECT_FALSE(inner.Is(kOther));
  EXPECT_FALSE(Error("plain").Is(kMissing));
}

TEST(GoFormat, QuoteEscapesLikeGo) {
  const struct {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\tnew\nline\r", R"("tab\tnew\nline\r")"},
      {std::string_view("nul\0byte", 8), R"("nul\x00byte")"},
      {"\x7f", R"("\x7f")"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
      {"bad \xff byte", R"("bad \xff byte")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},  // overlong encoding of '/'
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace base
