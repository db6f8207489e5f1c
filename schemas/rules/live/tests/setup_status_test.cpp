#include "schemas/rules/live/setup_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rules::live {
namespace {

using namespace pubsub::v1;
using namespace workflows::v1;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The retired Mixpanel sign-in, by number (its name is deprecated).
constexpr auto kMixpanelSignIn = static_cast<SetupRequirement>(20);

TEST(SetupTitles, FromTheTitleTable) {
  EXPECT_EQ(SetupRequirementTitle(SETUP_REQUIREMENT_WORKSTATION_USE), "How you'll use `direri`");
  EXPECT_EQ(SetupRequirementTitle(SETUP_REQUIREMENT_VIDEO_TOOLS), "Video tools (ffmpeg)");
  EXPECT_EQ(SetupRequirementTitle(SETUP_REQUIREMENT_WORKFLOW_ADDONS), "Add-ons");
  EXPECT_EQ(SetupRequirementTitle(kMixpanelSignIn), "");
  EXPECT_EQ(SetupRequirementTitle(SETUP_REQUIREMENT_UNSPECIFIED), "");
  // Every requirement but the retired one has a title.
  for (int value = 1; value <= 23; ++value) {
    if (value == kMixpanelSignIn) continue;
    EXPECT_NE(SetupRequirementTitle(static_cast<SetupRequirement>(value)), "") << value;
  }
}

TEST(SetupPhases, AfterTurnsAndAtTheEnd) {
  EXPECT_EQ(SetupPhaseAfterTurn(true, false), WORKSTATION_SETUP_PHASE_ASKING);
  EXPECT_EQ(SetupPhaseAfterTurn(true, true), WORKSTATION_SETUP_PHASE_RUNNING);
  EXPECT_EQ(SetupPhaseAfterTurn(false, false), WORKSTATION_SETUP_PHASE_RUNNING);
  EXPECT_EQ(SetupPhaseAtEnd(true), WORKSTATION_SETUP_PHASE_INCOMPLETE);
  EXPECT_EQ(SetupPhaseAtEnd(false), WORKSTATION_SETUP_PHASE_DONE);
}

SetupState State() {
  SetupState state;
  state.step_id = "step-1";
  state.output_item_id = "item-1";
  state.requirements = {SETUP_REQUIREMENT_HOMEBREW, SETUP_REQUIREMENT_DOCUMENT_TOOLS,
                        SETUP_REQUIREMENT_GITHUB_CLI, SETUP_REQUIREMENT_GITHUB_SIGN_IN};
  state.missing = {SETUP_REQUIREMENT_GITHUB_CLI, SETUP_REQUIREMENT_GITHUB_SIGN_IN,
                   SETUP_REQUIREMENT_DOCUMENT_TOOLS};
  return state;
}

TEST(BuildSetupStatus, RequirementsThatDoNotApplyAreLeftOutOfListAndProgress) {
  const SetupMac software_mac{false, false};
  const auto status = BuildSetupStatus(State(), {}, software_mac);
  ASSERT_EQ(status.requirements_size(), 3);  // no document tools
  EXPECT_EQ(status.requirements(0).title(), "Homebrew");
  EXPECT_EQ(status.requirements(0).state(), WORKSTATION_SETUP_REQUIREMENT_STATE_READY);
  EXPECT_EQ(status.requirements(1).state(), WORKSTATION_SETUP_REQUIREMENT_STATE_MISSING);
  EXPECT_DOUBLE_EQ(status.progress(), 1.0 / 3.0);
  EXPECT_EQ(status.scene_key(), "workstation-setup");

  const auto other_work = BuildSetupStatus(State(), {}, SetupMac{true, false});
  EXPECT_EQ(other_work.requirements_size(), 4);
  EXPECT_DOUBLE_EQ(other_work.progress(), 0.25);

  SetupState nothing;
  EXPECT_EQ(BuildSetupStatus(nothing, {}, software_mac).progress(), 0.0);
}

TEST(BuildSetupStatus, JobsGiveActivityInstallingAndTheSignIn) {
  const auto t0 = std::chrono::system_clock::time_point{};
  std::vector<SetupJob> jobs(2);
  jobs[0].started = t0 + 5s;  // started later, listed second
  jobs[0].requirements = {SETUP_REQUIREMENT_GITHUB_SIGN_IN};
  jobs[0].output = "waiting for the browser\n";
  jobs[0].sign_in = SetupSignIn{"ABCD-1234", "https://example.test/device", "Sign in to GitHub",
                                "Enter the code", "Open GitHub"};
  jobs[1].started = t0;
  jobs[1].requirements = {SETUP_REQUIREMENT_GITHUB_CLI};
  jobs[1].output = "1\n2\n3\n  4  \n5\n6\n7\n\n";

  const auto status = BuildSetupStatus(State(), jobs, {});
  EXPECT_THAT(std::vector<std::string>(status.activity().begin(), status.activity().end()),
              ElementsAre("2", "3", "4", "5", "6", "7", "waiting for the browser"));
  EXPECT_EQ(status.user_code(), "ABCD-1234");
  EXPECT_EQ(status.verification_url(), "https://example.test/device");
  EXPECT_EQ(status.sign_in().action(), "Open GitHub");
  EXPECT_EQ(status.requirements(1).state(), WORKSTATION_SETUP_REQUIREMENT_STATE_INSTALLING);
  EXPECT_EQ(status.requirements(2).state(), WORKSTATION_SETUP_REQUIREMENT_STATE_INSTALLING);
  EXPECT_FALSE(SetupStatusNeedsToolActivity(status));

  // When the sign-in job ends, code, address and sign-in go together.
  jobs.erase(jobs.begin());
  const auto after = BuildSetupStatus(State(), jobs, {});
  EXPECT_EQ(after.user_code(), "");
  EXPECT_EQ(after.verification_url(), "");
  EXPECT_FALSE(after.has_sign_in());
}

TEST(BuildSetupStatus, ASignInWithoutCodeShowsNothing) {
  std::vector<SetupJob> jobs(1);
  jobs[0].sign_in = SetupSignIn{"", "https://example.test", "t", "d", "a"};
  const auto status = BuildSetupStatus(State(), jobs, {});
  EXPECT_FALSE(status.has_sign_in());
  EXPECT_EQ(status.verification_url(), "");
  EXPECT_TRUE(SetupStatusNeedsToolActivity(status));
  EXPECT_THAT(SetupJobActivity(" \n "), IsEmpty());
}

}  // namespace
}  // namespace rules::live
