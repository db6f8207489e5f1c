#include "schemas/rules/inbox/request_ids.h"

#include <array>

#include <gtest/gtest.h>

namespace rules::inbox {
namespace {

// A source that counts up from `start`, so that ids are known in advance.
RandomBytes Counting(std::uint8_t start) {
  return [start](std::span<std::uint8_t> out) mutable {
    for (auto& byte : out) byte = start++;
    return true;
  };
}

TEST(RequestIdsTest, ThirtyTwoLowerCaseHexDigits) {
  std::array<std::uint8_t, 16> bytes{0x00, 0x01, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xff,
                                     0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x9a};
  EXPECT_EQ(RequestIdFromBytes(bytes), "00017f80abcdefff102030405060709a");
  auto id = NewRequestId(Counting(0xf0));
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

  auto failed = NewRequestId([](std::span<std::uint8_t>) { return false; });
  EXPECT_FALSE(failed.has_value());
}

TEST(RequestIdsTest, ARetryKeepsItsId) {
  ::inbox::v1::SendInboxMessageRequest request;
  ASSERT_TRUE(EnsureRequestId(&request, Counting(0)));
  const std::string first = request.request_id();
  EXPECT_EQ(first, "000102030405060708090a0b0c0d0e0f");
  ASSERT_TRUE(EnsureRequestId(&request, Counting(0x40)));
  EXPECT_EQ(request.request_id(), first);

  ::inbox::v1::SendInboxAnnouncementRequest announcement;
  announcement.set_request_id("given-by-flag");
  ASSERT_TRUE(EnsureRequestId(&announcement, Counting(0)));
  EXPECT_EQ(announcement.request_id(), "given-by-flag");

  ::inbox::v1::StartInboxThreadRequest thread;
  ASSERT_TRUE(EnsureRequestId(&thread, SystemRandomBytes));
  EXPECT_EQ(thread.request_id().size(), 32u);
  EXPECT_EQ(thread.request_id().find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace rules::inbox
