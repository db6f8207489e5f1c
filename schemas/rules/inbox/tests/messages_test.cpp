#include "schemas/rules/inbox/messages.h"

#include <gtest/gtest.h>

namespace rules::inbox {
namespace {

TEST(MessagesTest, ReadOnlyThreads) {
  EXPECT_TRUE(IsReadOnly(::inbox::v1::INBOX_THREAD_KIND_ALERT));
  EXPECT_TRUE(IsReadOnly(::inbox::v1::INBOX_THREAD_KIND_NOTICE));
  EXPECT_FALSE(IsReadOnly(::inbox::v1::INBOX_THREAD_KIND_DIRECT));
  EXPECT_FALSE(IsReadOnly(::inbox::v1::INBOX_THREAD_KIND_ANNOUNCEMENT));
}

TEST(MessagesTest, OnlyAdministratorsAttachScenesOffersAndRequests) {
  struct Case {
    void (*fill)(::inbox::v1::SendInboxMessageRequest&);
    std::string user_error;
  };
  const Case cases[] = {
      {[](auto& r) { r.set_scene_key("walkthrough"); }, "only administrators attach a scene"},
      {[](auto& r) {
         r.mutable_workflow_offer()->set_mode(::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_ADD);
         r.mutable_workflow_offer()->set_source_workflow_id("w");
       },
       "only administrators make offers"},
      {[](auto& r) { r.mutable_theme_offer()->set_source_theme_id("t"); },
       "only administrators make offers"},
      {[](auto& r) { r.mutable_code_launch_offer(); }, "only administrators make offers"},
      {[](auto& r) { r.mutable_coding_session_request()->set_prompt("look"); },
       "only administrators request coding sessions"},
  };
  for (const Case& c : cases) {
    ::inbox::v1::SendInboxMessageRequest request;
    request.set_text("hi");
    c.fill(request);
    auto user = ValidateSend(request, false);
    ASSERT_FALSE(user.has_value()) << c.user_error;
    EXPECT_EQ(user.error().message(), c.user_error);
    EXPECT_TRUE(ValidateSend(request, true).has_value()) << c.user_error;
  }
}

TEST(MessagesTest, ReportsAndOffersInsideASend) {
  ::inbox::v1::SendInboxMessageRequest report;
  report.set_in_reply_to_coding_request_id("req-1");
  report.set_text(" \n");
  auto blank = ValidateSend(report, false);
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message(), "a coding report needs its text");
  report.set_text("## Findings\nAll good.");
  EXPECT_TRUE(ValidateSend(report, false).has_value());

  ::inbox::v1::SendInboxMessageRequest offer;
  offer.mutable_workflow_offer()->set_mode(::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_REPLACE);
  offer.mutable_workflow_offer()->set_source_workflow_id("w");
  auto invalid = ValidateSend(offer, true);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message(),
            "an offer that replaces a workflow needs the recipient's workflow");
}

TEST(MessagesTest, Texts) {
  EXPECT_EQ(kConversationExpired, "This conversation has expired.");
  EXPECT_EQ(RoutinesNoticeTitle("Studio Mac"), "Routines on Studio Mac");
  EXPECT_EQ(CallFailed("SendInboxMessage"), "SendInboxMessage failed");
}

}  // namespace
}  // namespace rules::inbox
