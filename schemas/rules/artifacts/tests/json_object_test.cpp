#include "schemas/rules/artifacts/json_object.h"

#include <gtest/gtest.h>

#include <string>

namespace rules::artifacts {
namespace {

TEST(IsJsonObjectTest, Table) {
  const struct {
    std::string text;
    bool object;
  } cases[] = {
      {"{}", true},
      {" \n{ } \t", true},
      {R"({"a":1,"b":[true,false,null,-0.5e+3,"x\u00e9\n"],"c":{"d":[]}})", true},
      {"{\"caf\xc3\xa9\":\"\"}", true},
      {"[]", false},
      {"\"text\"", false},
      {"", false},
      {"{", false},
      {"{}}", false},
      {"{} {}", false},
      {"{\"a\"}", false},
      {"{\"a\":}", false},
      {"{\"a\":1,}", false},
      {"{\"a\":[1,]}", false},
      {"{a:1}", false},
      {"{\"a\":01}", false},
      {"{\"a\":1.}", false},
      {"{\"a\":.5}", false},
      {"{\"a\":tru}", false},
      {"{\"a\":\"\\x\"}", false},
      {"{\"a\":\"\\u12g4\"}", false},
      {"{\"a\":\"tab\there\"}", false},
      {"{\"a\":\"\xff\"}", false},
      {"{\"a\":[}", false},
      {"{\"a\":{]}", false},
      {std::string("{}\0", 3), false},  // the parser would stop at the zero byte
      {std::string("{}\0garbage", 10), false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(IsJsonObject(c.text), c.object) << c.text;
}

TEST(IsJsonObjectTest, DeepNestingIsLinear) {
  const size_t depth = 4 * 1024 * 1024;
  EXPECT_TRUE(IsJsonObject("{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"));
  EXPECT_FALSE(IsJsonObject("{\"a\":" + std::string(depth, '[') + "}"));
}

}  // namespace
}  // namespace rules::artifacts
