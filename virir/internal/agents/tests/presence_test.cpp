// Who the session publishes its content to: members, viewers with their lease, and the subject
// chosen from them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/context.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/virir.h"

namespace agents {
namespace {

using namespace test_support;
using namespace std::chrono_literals;
using Status = entities::ChannelUserStatus;

entities::WorkflowChannelUser Member(std::string id, entities::DeviceType type, Status status,
                                     bool session_subject = false, bool summaries = false) {
  entities::WorkflowChannelUser member;
  member.ID = std::move(id);
  member.DeviceType = type;
  member.Status = status;
  member.SessionSubject = session_subject;
  member.SessionSummaries = summaries;
  return member;
}

class PresenceTest : public ::testing::Test {
 protected:
  PresenceTest() {
    auto manager = NewLocalManager("token", "u1");
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    // On the real clock no viewer lease ends while a test runs, however slow the machine.
    MakeAgent(1);
  }

  void MakeAgent(double clock_scale) {
    agent_ = New(*manager_, BareAgentUser(), {}, "ws-1", repositories::Session(),
                 QuietOptions(base::Context(std::make_shared<base::ScaledClock>(clock_scale))));
  }

  std::unique_ptr<networking::Manager> manager_;
  std::unique_ptr<Virir> agent_;
};

constexpr char kSessionSubject[] = "user.u1.session.h1";

TEST_F(PresenceTest, ContentSubjectFollowsViewersAndFullViewers) {
  // Nobody: the account subject, nothing to publish.
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(), false));

  // A session-subject device viewing the detail: the session subject suffices.
  agent_->AddChannelUser(Member("mac", entities::DeviceType::kDesktop, Status::kOnline,
                                /*session_subject=*/true, /*summaries=*/true));
  agent_->OpenSessionViewer("mac");
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(kSessionSubject), true));

  // A summaries-capable phone is no full viewer; a viewer without the capability rules the
  // session subject out.
  agent_->AddChannelUser(Member("phone-s", entities::DeviceType::kMobile, Status::kOnline, false,
                                /*summaries=*/true));
  EXPECT_EQ(agent_->sessionContentSubject().first, kSessionSubject);
  agent_->OpenSessionViewer("phone-s");
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(), true));
  agent_->CloseSessionViewer("phone-s");

  // A full viewer (an app without summaries, online): the account subject.
  agent_->AddChannelUser(Member("phone", entities::DeviceType::kMobile, Status::kOnline));
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(), true));
  // Away, it is no full viewer any more.
  agent_->AddChannelUser(Member("phone", entities::DeviceType::kMobile, Status::kAway));
  EXPECT_EQ(agent_->sessionContentSubject().first, kSessionSubject);

  // Going offline drops the member's viewer entry; so does leaving.
  agent_->AddChannelUser(
      Member("mac", entities::DeviceType::kDesktop, Status::kOffline, true, true));
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(), false));
  agent_->AddChannelUser(
      Member("mac", entities::DeviceType::kDesktop, Status::kOnline, true, true));
  agent_->OpenSessionViewer("mac");
  agent_->RemoveChannelUser("mac");
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(), false));
  EXPECT_EQ(agent_->GetChannelUsers().size(), 2u);
}

TEST_F(PresenceTest, AViewerLeaseEndsAfterTenMinutes) {
  // Ten minutes of viewer lease pass in about six real milliseconds.
  MakeAgent(100000);
  agent_->AddChannelUser(
      Member("mac", entities::DeviceType::kDesktop, Status::kOnline, true, true));
  agent_->OpenSessionViewer("mac");
  EXPECT_TRUE(agent_->sessionContentSubject().second);
  std::this_thread::sleep_for(50ms);  // well over ten minutes of the session's clock
  EXPECT_EQ(agent_->sessionContentSubject(), std::pair(std::string(), false));
}

TEST_F(PresenceTest, MembersKeepOneEntryPerIdInOrderOfFirstAppearance) {
  agent_->AddChannelUser(Member("a", entities::DeviceType::kMobile, Status::kAway));
  agent_->AddChannelUser(Member("b", entities::DeviceType::kDesktop, Status::kOnline));
  agent_->AddChannelUser(Member("a", entities::DeviceType::kMobile, Status::kOnline));
  auto members = agent_->GetChannelUsers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].ID, "a");
  EXPECT_EQ(members[0].Status, Status::kOnline);
  EXPECT_EQ(members[1].ID, "b");
  // Without a live connection a roll call cannot be sent, and a refresh says so.
  auto refreshed = agent_->refreshChannelUsers(base::Context());
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().message(),
            "failed to refresh channel users: no websocket connection available");
  EXPECT_TRUE(agent_->GetChannelUsers().empty());
}

}  // namespace
}  // namespace agents
