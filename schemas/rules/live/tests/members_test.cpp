#include "schemas/rules/live/members.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rules::live {
namespace {

using namespace pubsub::v1;
using ::testing::ElementsAre;

Timestamp At(int64_t seconds) {
  Timestamp t;
  t.set_seconds(seconds);
  return t;
}

TEST(ChannelUsers, DireriWithoutWorkstationIdOrComputerName) {
  const auto user = DireriChannelUser({"", "01JFRESH", "", " "}, At(10));
  EXPECT_EQ(user.id(), "01JFRESH");
  EXPECT_EQ(user.name(), "Mac");
  EXPECT_EQ(user.device_type(), DEVICE_TYPE_WORKSTATION);
  EXPECT_EQ(user.status(), CHANNEL_USER_STATUS_ONLINE);
  EXPECT_EQ(user.last_seen().seconds(), 10);
  EXPECT_THAT(std::vector<int>(user.capabilities().begin(), user.capabilities().end()),
              ElementsAre(1, 2, 3));

  const auto named = DireriChannelUser({"01JWS", "01JFRESH", "", "Ada's iMac"}, At(10));
  EXPECT_EQ(named.id(), "01JWS");
  EXPECT_EQ(named.name(), "Ada's iMac");
  EXPECT_EQ(DireriChannelUser({"01JWS", "", "Studio", "Ada's iMac"}, At(10)).name(), "Studio");
}

TEST(ChannelUsers, AgentsAndCommandLineClients) {
  const auto thread =
      CodingThreadChannelUser("01JT", common::v1::CODING_ENGINE_UNSPECIFIED, "01JH", At(1));
  EXPECT_EQ(thread.name(), "Claude Code");
  EXPECT_EQ(thread.history_id(), "01JH");
  EXPECT_EQ(thread.device_type(), DEVICE_TYPE_VIRIR);
  EXPECT_EQ(WorkflowAgentChannelUser("01JA", "Triage", At(1)).history_id(), "");
  EXPECT_EQ(LiveCommandChannelUser("01JC", At(1)).name(), "direri CLI");
  EXPECT_EQ(LiveCommandChannelUser("01JC", At(1)).device_type(), DEVICE_TYPE_UNSPECIFIED);

  const auto from = ShortSender(WorkflowAgentChannelUser("01JA", "Triage", At(1)));
  EXPECT_FALSE(from.has_last_seen());
  EXPECT_EQ(from.status(), CHANNEL_USER_STATUS_UNSPECIFIED);
  EXPECT_EQ(from.name(), "Triage");

  const auto leave = LeaveEvent(thread);
  EXPECT_EQ(leave.user_id(), "01JT");
  EXPECT_EQ(leave.user().status(), CHANNEL_USER_STATUS_OFFLINE);
  EXPECT_EQ(JoinEvent(leave.user()).user().status(), CHANNEL_USER_STATUS_ONLINE);
}

TEST(KnownMembers, KeepsWhatAgentsUse) {
  WorkflowChannelUser user;
  user.set_id("m1");
  user.set_device_type(DEVICE_TYPE_MOBILE);
  user.set_status(CHANNEL_USER_STATUS_ONLINE);
  user.set_history_id("own-history");
  user.mutable_viewing_session()->set_history_id("h1");
  user.add_capabilities(CHANNEL_CAPABILITY_SESSION_SUBJECT);
  user.add_capabilities(static_cast<ChannelCapability>(99));
  const KnownMember member = MemberFromChannelUser(user, At(77));
  EXPECT_EQ(member.last_seen.seconds(), 77) << "unset last_seen is the time of receipt";
  EXPECT_EQ(member.viewing_history_id, "h1");
  EXPECT_TRUE(member.uses_session_subject);
  EXPECT_FALSE(member.follows_summaries);
  EXPECT_TRUE(IsViewingApp(member, "h1"));
  EXPECT_FALSE(IsViewingApp(member, "own-history"));
}

KnownMember Member(DeviceType type, ChannelUserStatus status, std::string viewing) {
  KnownMember member;
  member.id = "m";
  member.device_type = type;
  member.status = status;
  member.viewing_history_id = std::move(viewing);
  return member;
}

TEST(KnownMembers, PresenceAndViewingByStatusAndType) {
  const struct {
    DeviceType type;
    ChannelUserStatus status;
    bool present;
    bool viewing;
  } cases[] = {
      {DEVICE_TYPE_WORKSTATION, CHANNEL_USER_STATUS_ONLINE, true, true},
      {DEVICE_TYPE_MOBILE, CHANNEL_USER_STATUS_BUSY, true, false},
      {DEVICE_TYPE_MOBILE, CHANNEL_USER_STATUS_UNSPECIFIED, true, false},
      {DEVICE_TYPE_MOBILE, CHANNEL_USER_STATUS_AWAY, false, false},
      {DEVICE_TYPE_WORKSTATION, CHANNEL_USER_STATUS_OFFLINE, false, false},
      {DEVICE_TYPE_VIRIR, CHANNEL_USER_STATUS_ONLINE, false, false},
      {DEVICE_TYPE_UNSPECIFIED, CHANNEL_USER_STATUS_ONLINE, false, false},
  };
  for (const auto& c : cases) {
    const KnownMember member = Member(c.type, c.status, "h1");
    EXPECT_EQ(IsPresentApp(member), c.present) << c.type << "/" << c.status;
    EXPECT_EQ(IsViewingApp(member, "h1"), c.viewing) << c.type << "/" << c.status;
  }
  // A member that views nothing does not view a session without history id.
  const KnownMember idle = Member(DEVICE_TYPE_MOBILE, CHANNEL_USER_STATUS_ONLINE, "");
  EXPECT_FALSE(IsViewingApp(idle, ""));
}

TEST(MemberList, RefreshesByIdAndIgnoresItself) {
  MemberList list;
  WorkflowChannelUser user;
  user.set_id("m1");
  user.set_status(CHANNEL_USER_STATUS_ONLINE);
  EXPECT_TRUE(list.Learn(user, At(1), "self"));
  user.set_status(CHANNEL_USER_STATUS_AWAY);
  EXPECT_FALSE(list.Learn(user, At(2), "self"));
  ASSERT_EQ(list.members().size(), 1u);
  EXPECT_EQ(list.Find("m1")->status, CHANNEL_USER_STATUS_AWAY);

  user.set_id("self");
  EXPECT_FALSE(list.Learn(user, At(3), "self"));
  user.set_id("");
  EXPECT_FALSE(list.Learn(user, At(3), "self"));
  EXPECT_EQ(list.members().size(), 1u);
  list.Forget("m1");
  EXPECT_TRUE(list.members().empty());
}

}  // namespace
}  // namespace rules::live
