#include "schemas/rules/llm/chat_message.h"

#include <gtest/gtest.h>

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::sys_time;

TEST(ChatRoleTest, MapsTheHistoryRoles) {
  EXPECT_EQ(WireRole("user"), v1::LLM_CHAT_MESSAGE_ROLE_USER);
  EXPECT_EQ(WireRole("virir"), v1::LLM_CHAT_MESSAGE_ROLE_VIRIR);
  for (const char* other : {"", "User", "assistant", "system"}) {
    EXPECT_EQ(WireRole(other), v1::LLM_CHAT_MESSAGE_ROLE_UNSPECIFIED) << other;
  }
  EXPECT_EQ(HistoryRole(v1::LLM_CHAT_MESSAGE_ROLE_USER), "user");
  EXPECT_EQ(HistoryRole(v1::LLM_CHAT_MESSAGE_ROLE_VIRIR), "virir");
  for (const int dropped : {0, 1, 7}) EXPECT_EQ(HistoryRole(dropped), std::nullopt);

  EXPECT_EQ(RoleLabel(0), "Unspecified");
  EXPECT_EQ(RoleLabel(1), "System");
  EXPECT_EQ(RoleLabel(2), "User");
  EXPECT_EQ(RoleLabel(3), "Assistant");
  EXPECT_EQ(RoleLabel(9), "Unspecified");

  EXPECT_EQ(SavedFormat(v1::LLM_CHAT_FORMAT_TYPE_UNSPECIFIED), v1::LLM_CHAT_FORMAT_TYPE_TEXT);
  EXPECT_EQ(SavedFormat(v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN), v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN);
}

TEST(TimeTest, ZeroIsAbsentAndConversationsReadWholeSeconds) {
  EXPECT_EQ(WireTime(sys_time<nanoseconds>{}), std::nullopt);

  const auto written = WireTime(sys_time<nanoseconds>{seconds{1'700'000'000} + nanoseconds{250}});
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->seconds(), 1'700'000'000);
  EXPECT_EQ(written->nanos(), 250);

  // Before the epoch the nanoseconds stay positive, as the wire requires.
  const auto early = WireTime(sys_time<nanoseconds>{nanoseconds{-1}});
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->seconds(), -1);
  EXPECT_EQ(early->nanos(), 999'999'999);

  EXPECT_EQ(ConversationTime(&*written).time_since_epoch(), seconds{1'700'000'000});
  EXPECT_EQ(ConversationTime(nullptr).time_since_epoch(), seconds{0});
  google::protobuf::Timestamp far;
  far.set_seconds(253'402'300'799);  // the last second the wire allows
  far.set_nanos(999'999'999);
  EXPECT_EQ(ConversationTime(&far).time_since_epoch(), seconds{253'402'300'799});
}

}  // namespace
}  // namespace rules::llm
