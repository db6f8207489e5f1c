#include "rules/ids/uuid.h"

#include <gtest/gtest.h>

#include <set>

#include "rules/ids/ids.h"
#include "rules/ids/tests/deterministic_random.h"

namespace rules::ids {
namespace {

// 8-4-4-4-12 digits of `digits`, version 4, variant 10.
bool IsVersion4Uuid(std::string_view text, std::string_view digits) {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-')) return false;
    if (!dash && digits.find(text[i]) == std::string_view::npos) return false;
  }
  return text[14] == '4' && std::string_view("89abAB").find(text[19]) != std::string_view::npos;
}

TEST(Uuid, SetsVersionAndVariantOverTheRandomBits) {
  EXPECT_EQ(NewUuid(testing::ConstantRandom(0x00)), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(NewUuid(testing::ConstantRandom(0xff)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(NewUpperCaseUuid(testing::ConstantRandom(0xff)),
            "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  EXPECT_EQ(NewUuid(testing::ConstantRandom(0x5a)), "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a");
}

TEST(Uuid, SystemUuidsAreVersion4TextInTheirCase) {
  EXPECT_TRUE(IsVersion4Uuid(NewUuid(), "0123456789abcdef"));
  EXPECT_TRUE(IsVersion4Uuid(NewUpperCaseUuid(), "0123456789ABCDEF"));
  EXPECT_TRUE(IsVersion4Uuid(NewAgentEventId(), "0123456789abcdef"));
  EXPECT_NE(NewAgentEventId(), NewAgentEventId());
}

TEST(Uuid, ManyDrawsAreDistinct) {
  const RandomSource random = testing::SeededRandom(5);
  std::set<std::string> seen;
  for (int i = 0; i < 100000; ++i) {
    std::string text = NewUuid(random);
    ASSERT_TRUE(IsVersion4Uuid(text, "0123456789abcdef")) << text;
    seen.insert(std::move(text));
  }
  EXPECT_EQ(seen.size(), 100000u);
}

}  // namespace
}  // namespace rules::ids
