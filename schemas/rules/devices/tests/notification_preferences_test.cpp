#include "schemas/rules/devices/notification_preferences.h"

#include <gtest/gtest.h>

namespace rules::devices {
namespace {

using ::devices::v1::NotificationPreferences;
constexpr int kWorkflow = pubsub::v1::VIRIR_SESSION_KIND_WORKFLOW;
constexpr int kCoding = pubsub::v1::VIRIR_SESSION_KIND_DIRECT_CODING;
constexpr auto kOn = ::devices::v1::SESSION_NOTIFICATION_MODE_ON;
constexpr auto kOff = ::devices::v1::SESSION_NOTIFICATION_MODE_OFF;
constexpr auto kUnspecified = ::devices::v1::SESSION_NOTIFICATION_MODE_UNSPECIFIED;
constexpr auto kTimeSensitive = ::devices::v1::SESSION_NOTIFICATION_MODE_TIME_SENSITIVE;

pubsub::v1::SessionRef Session(const char* history, const char* thread, int kind) {
  pubsub::v1::SessionRef ref;
  ref.set_history_id(history);
  ref.set_thread_id(thread);
  ref.set_kind(static_cast<pubsub::v1::VirirSessionKind>(kind));
  return ref;
}

void AddDefault(NotificationPreferences& p, int kind, ::devices::v1::SessionNotificationMode m) {
  auto* d = p.add_defaults();
  d->set_kind(static_cast<pubsub::v1::VirirSessionKind>(kind));
  d->set_mode(m);
}

void AddOverride(NotificationPreferences& p, const pubsub::v1::SessionRef& s,
                 ::devices::v1::SessionNotificationMode m) {
  auto* o = p.add_overrides();
  *o->mutable_session() = s;
  o->set_mode(m);
}

TEST(NotificationPreferences, OnlyModeOnNotifies) {
  const auto h1 = Session("h1", "", kWorkflow);
  EXPECT_FALSE(IsSessionEnabled(NotificationPreferences(), h1));

  NotificationPreferences p;
  AddDefault(p, kWorkflow, kTimeSensitive);
  AddDefault(p, kCoding, kOn);
  EXPECT_FALSE(IsEnabledByDefault(p, kWorkflow));
  EXPECT_TRUE(IsEnabledByDefault(p, kCoding));
  EXPECT_FALSE(IsSessionEnabled(p, h1));
  EXPECT_TRUE(IsSessionEnabled(p, Session("h2", "t1", kCoding)));

  // An override from the server with mode unspecified switches its session off.
  AddOverride(p, Session("h2", "t1", kWorkflow), kUnspecified);
  EXPECT_FALSE(IsSessionEnabled(p, Session("h2", "t1", kCoding)));
  // The thread id is part of the session: another thread of h2 follows the default.
  EXPECT_TRUE(IsSessionEnabled(p, Session("h2", "t2", kCoding)));
}

TEST(NotificationPreferences, FirstMatchingEntryDecides) {
  NotificationPreferences p;
  AddDefault(p, kWorkflow, kOff);
  AddDefault(p, kWorkflow, kOn);
  AddDefault(p, kCoding, kOn);
  const auto h1 = Session("h1", "", kCoding);
  AddOverride(p, h1, kOn);
  AddOverride(p, h1, kOff);
  EXPECT_FALSE(IsEnabledByDefault(p, kWorkflow));
  EXPECT_TRUE(IsSessionEnabled(p, h1));

  // After a change for that session only the new entry, if any, remains.
  MergeChange(p, PreferencesUpdate("inst", SessionChange(p, h1, false)));
  ASSERT_EQ(p.overrides_size(), 1);
  EXPECT_EQ(p.overrides(0).mode(), kOff);
  MergeChange(p, PreferencesUpdate("inst", KindChange(kWorkflow, true)));
  ASSERT_EQ(p.defaults_size(), 2);
  EXPECT_EQ(p.defaults(0).kind(), kCoding);
  EXPECT_EQ(p.defaults(1).mode(), kOn);
}

TEST(NotificationPreferences, SwitchingBackToTheDefaultDropsTheOverride) {
  NotificationPreferences p;
  AddDefault(p, kWorkflow, kOn);
  const auto h1 = Session("h1", "", kWorkflow);
  AddOverride(p, Session("h0", "", kWorkflow), kOff);

  const auto off = SessionChange(p, h1, false);
  EXPECT_EQ(off.mode(), kOff);
  const auto off_update = PreferencesUpdate("inst", off);
  EXPECT_EQ(off_update.installation_id(), "inst");
  EXPECT_TRUE(off_update.has_session_override());
  MergeChange(p, off_update);
  ASSERT_EQ(p.overrides_size(), 2);
  EXPECT_FALSE(IsSessionEnabled(p, h1));

  // Back on, equal to the default: an override with mode unspecified, and none kept locally.
  const auto on = SessionChange(p, h1, true);
  EXPECT_EQ(on.mode(), kUnspecified);
  MergeChange(p, PreferencesUpdate("inst", on));
  ASSERT_EQ(p.overrides_size(), 1);
  EXPECT_EQ(p.overrides(0).session().history_id(), "h0");
  EXPECT_TRUE(IsSessionEnabled(p, h1));

  // Switching a session on while its kind is off stores an override with mode on.
  EXPECT_EQ(SessionChange(NotificationPreferences(), h1, true).mode(), kOn);
}

TEST(NotificationPreferences, KindChangeReplacesATimeSensitiveDefault) {
  NotificationPreferences p;
  AddDefault(p, kCoding, kTimeSensitive);
  AddDefault(p, kWorkflow, kOff);
  const auto change = KindChange(kCoding, true);
  const auto update = PreferencesUpdate("inst", change);
  EXPECT_TRUE(update.has_session_default());
  MergeChange(p, update);
  ASSERT_EQ(p.defaults_size(), 2);
  EXPECT_EQ(p.defaults(0).kind(), kWorkflow);
  EXPECT_EQ(p.defaults(1).kind(), kCoding);
  EXPECT_EQ(p.defaults(1).mode(), kOn);
  EXPECT_TRUE(IsEnabledByDefault(p, kCoding));

  const auto before = p.SerializeAsString();
  MergeChange(p, ::devices::v1::UpdateNotificationPreferencesRequest());
  EXPECT_EQ(p.SerializeAsString(), before);
}

}  // namespace
}  // namespace rules::devices
