#include "schemas/rules/ids/uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

#include "schemas/rules/ids/ids.h"
#include "schemas/rules/ids/tests/deterministic_random.h"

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

TEST(Uuid, ParsesEitherCaseIntoBytes) {
  const std::array<std::uint8_t, 16> bytes{0x0f, 0x8f, 0xad, 0x5b, 0xd9, 0xcb, 0x46, 0x9f,
                                           0xa1, 0x65, 0x70, 0x86, 0x77, 0x28, 0x95, 0x0e};
  EXPECT_EQ(ParseUuid("0f8fad5b-d9cb-469f-a165-70867728950e").value(), bytes);
  EXPECT_EQ(ParseUuid("0F8FAD5B-D9CB-469F-A165-70867728950E").value(), bytes);
  const std::string made = NewUuid(testing::ConstantRandom(0x5a));
  EXPECT_EQ(ParseUuid(made).value()[0], 0x5a);

  EXPECT_EQ(ParseUuid("abc").error().message(), "invalid UUID length: 3");
  EXPECT_EQ(ParseUuid("").error().message(), "invalid UUID length: 0");
  for (const char* text : {
           "0f8fad5b-d9cb-469f-a165-70867728950g",  // not a hex digit
           "0f8fad5bd-9cb-469f-a165-70867728950e",  // a dash out of place
           "0f8fad5b-d9cb-469f-a165+70867728950e",  // not a dash
           "{f8fad5b-d9cb-469f-a165-70867728950}",
       }) {
    EXPECT_EQ(ParseUuid(text).error().message(), "invalid UUID format") << text;
  }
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
