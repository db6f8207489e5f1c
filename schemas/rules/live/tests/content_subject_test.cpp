#include "schemas/rules/live/content_subject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rules::live {
namespace {

using namespace pubsub::v1;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

KnownMember App(std::string id, bool summaries, bool session_subject,
                ChannelUserStatus status = CHANNEL_USER_STATUS_ONLINE) {
  KnownMember member;
  member.id = std::move(id);
  member.device_type = DEVICE_TYPE_WORKSTATION;
  member.status = status;
  member.follows_summaries = summaries;
  member.uses_session_subject = session_subject;
  return member;
}

TEST(ContentRoute, Cases) {
  const KnownMember direri = App("direri", true, true);
  const KnownMember mobile = App("mobile", true, false);  // no session subject
  const KnownMember old_app = App("old", false, false);   // full history
  const KnownMember old_away = App("old", false, false, CHANNEL_USER_STATUS_AWAY);
  KnownMember cli;
  cli.id = "cli";
  const struct {
    const char* name;
    std::vector<KnownMember> members;
    std::vector<std::string> viewers;
    ContentRoute want;
  } cases[] = {
      {"nobody", {direri}, {}, ContentRoute::kNowhere},
      {"one capable viewer", {direri, mobile}, {"direri"}, ContentRoute::kSessionSubject},
      {"a viewer without the capability",
       {direri, mobile},
       {"direri", "mobile"},
       ContentRoute::kAccountSubject},
      {"a present full-history app, nobody views",
       {direri, old_app},
       {},
       ContentRoute::kAccountSubject},
      {"a present full-history app beside a capable viewer",
       {direri, old_app},
       {"direri"},
       ContentRoute::kAccountSubject},
      {"a full-history app that is away does not count",
       {direri, old_away},
       {"direri"},
       ContentRoute::kSessionSubject},
      {"a viewer the agent does not know", {mobile}, {"gone"}, ContentRoute::kAccountSubject},
      {"a command-line viewer", {direri, cli}, {"cli"}, ContentRoute::kAccountSubject},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseContentRoute(c.members, c.viewers), c.want) << c.name;
  }
}

TEST(SessionViewers, RequestsOpenRenewAndCloseAView) {
  const Clock::time_point t0{};
  SessionViewers viewers;
  viewers.Apply("a", WORKFLOW_SESSION_DETAIL_ACTION_OPEN, t0);
  viewers.Apply("b", WORKFLOW_SESSION_DETAIL_ACTION_KEEP_OPEN, t0 + 100s);  // no open first
  viewers.Apply("", WORKFLOW_SESSION_DETAIL_ACTION_OPEN, t0);
  viewers.Apply("c", WORKFLOW_SESSION_DETAIL_ACTION_UNSPECIFIED, t0);
  EXPECT_THAT(viewers.Live(t0 + 599s), ElementsAre("a", "b"));
  // 600 seconds without a renewal end the view.
  EXPECT_THAT(viewers.Live(t0 + 600s), ElementsAre("b"));

  viewers.Apply("b", WORKFLOW_SESSION_DETAIL_ACTION_LOAD_OLDER, t0 + 650s);
  EXPECT_THAT(viewers.Live(t0 + 1200s), ElementsAre("b"));
  viewers.Apply("b", WORKFLOW_SESSION_DETAIL_ACTION_CLOSE, t0 + 1201s);
  EXPECT_THAT(viewers.Live(t0 + 1201s), IsEmpty());
}

}  // namespace
}  // namespace rules::live
