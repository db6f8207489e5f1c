#include "rules/sealing/notification_sealing.h"

#include <gtest/gtest.h>

namespace rules::sealing {
namespace {

using pubsub::v1::SessionNotification;

TEST(NotificationSealingTest, SealedTextsReplaceTitleSubtitleAndBody) {
  SessionNotification notification;
  notification.set_id("N1");
  notification.set_kind(pubsub::v1::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED);
  notification.mutable_session()->set_history_id("01JB8Z5N4W3X2Y1V0T9S8R7Q6P");
  notification.set_title("Deploy | Q6P");
  notification.set_subtitle("Allow Bash?");
  notification.set_body("Which database should I migrate?");
  notification.mutable_workflow_input()->set_step_id("S1");

  const SessionNotification pushed = WithSealedTexts(notification);
  EXPECT_EQ(pushed.title(), "Encrypted session | 7Q6P");
  EXPECT_EQ(pushed.subtitle(), "");
  EXPECT_EQ(pushed.body(), "Waiting for your input");
  EXPECT_EQ(pushed.id(), "N1");
  EXPECT_EQ(pushed.kind(), notification.kind());
  EXPECT_EQ(pushed.workflow_input().step_id(), "S1");
  EXPECT_EQ(pushed.session().history_id(), notification.session().history_id());

  struct TitleCase {
    const char* history_id;
    const char* title;
  } titles[] = {
      {"abc", "Encrypted session | abc"},
      {"", "Encrypted session"},
      {"xx  ", "Encrypted session | xx"},
      {"01JB\u00e9\u00e8\u00ea\u00eb", "Encrypted session | \u00e9\u00e8\u00ea\u00eb"},
  };
  for (const TitleCase& c : titles) {
    notification.mutable_session()->set_history_id(c.history_id);
    EXPECT_EQ(WithSealedTexts(notification).title(), c.title) << c.history_id;
  }
}

TEST(NotificationSealingTest, BodiesByKindAndWhenToUseThem) {
  using pubsub::v1::SessionNotificationKind;
  const std::pair<SessionNotificationKind, const char*> bodies[] = {
      {pubsub::v1::SESSION_NOTIFICATION_KIND_TOOL_APPROVAL, "Waiting for your approval"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_USER_QUESTION, "Asked you a question"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_NEED_INPUT, "Waiting for your input"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_TURN_COMPLETED, "Finished its turn"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_COMPLETED, "Session completed"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_ERROR, "Stopped with an error"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_CONVERSATION_TURN,
       "Replied and waits for your next message"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED, "Waiting for your input"},
      {pubsub::v1::SESSION_NOTIFICATION_KIND_UNSPECIFIED, "Has an update"},
      {static_cast<SessionNotificationKind>(42), "Has an update"},
  };
  for (const auto& [kind, body] : bodies) EXPECT_EQ(SealedNotificationBody(kind), body) << kind;

  EXPECT_TRUE(PushCarriesSealedTexts(SealingState::Sealed()));
  EXPECT_TRUE(PushCarriesSealedTexts(SealingState::Unknown("timeout")));
  EXPECT_FALSE(PushCarriesSealedTexts(SealingState::Clear()));
}

}  // namespace
}  // namespace rules::sealing
