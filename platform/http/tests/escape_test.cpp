#include "platform/http/escape.h"

#include <gtest/gtest.h>

#include "platform/http/status_text.h"

namespace platform::http {
namespace {

TEST(EscapeTest, PathSegmentsAndQueries) {
  EXPECT_EQ(PathSegmentEscape("fireworks"), "fireworks");
  EXPECT_EQ(PathSegmentEscape("team/a b?c#%"), "team%2Fa%20b%3Fc%23%25");
  EXPECT_EQ(PathSegmentEscape("a:b@c+$&=~"), "a:b@c+$&=~");
  EXPECT_EQ(PathSegmentEscape("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(QueryEscape("supports_serverless=true"), "supports_serverless%3Dtrue");
  EXPECT_EQ(QueryEscape("a b/c&d"), "a+b%2Fc%26d");
  EXPECT_EQ(EncodeQuery({{"pageToken", "t 1"}, {"filter", "x=y"}, {"pageSize", "200"}}),
            "filter=x%3Dy&pageSize=200&pageToken=t+1");
  EXPECT_EQ(EncodeQuery({}), "");
}

TEST(StatusTextTest, StandardPhrases) {
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(500), "Internal Server Error");
  EXPECT_EQ(StatusText(599), "");
}

}  // namespace
}  // namespace platform::http
