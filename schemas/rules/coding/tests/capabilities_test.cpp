#include "schemas/rules/coding/capabilities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rules::coding {
namespace {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_PERMISSION_MODE_ACCEPT_EDITS;
using common::v1::CODING_PERMISSION_MODE_AUTO;
using common::v1::CODING_PERMISSION_MODE_BYPASS;
using common::v1::CODING_PERMISSION_MODE_MANUAL;
using common::v1::CODING_PERMISSION_MODE_PLAN;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<int> Modes(const google::protobuf::RepeatedField<int>& modes) {
  return {modes.begin(), modes.end()};
}

TEST(EngineCapabilities, BypassNeedsARestartUnlessTheLaunchWasAuthorized) {
  const auto claude = EngineCapabilities(CODING_ENGINE_CLAUDE_CODE, {});
  EXPECT_THAT(Modes(claude.restart_permission_modes()), ElementsAre(CODING_PERMISSION_MODE_BYPASS));
  EXPECT_FALSE(claude.can_set_effort_live());
  EXPECT_TRUE(claude.can_set_permission_mode_live());

  const auto authorized =
      EngineCapabilities(CODING_ENGINE_CLAUDE_CODE, {CODING_PERMISSION_MODE_BYPASS, true});
  EXPECT_THAT(Modes(authorized.restart_permission_modes()), IsEmpty());

  const auto codex = EngineCapabilities(CODING_ENGINE_CODEX, {CODING_PERMISSION_MODE_AUTO, true});
  EXPECT_THAT(Modes(codex.restart_permission_modes()), IsEmpty());
  EXPECT_TRUE(codex.can_set_network_access());
  EXPECT_TRUE(codex.can_configure_while_running());
}

TEST(EngineCapabilities, AntigravityOffersItsModeOptionAndAlwaysBypass) {
  const std::vector<std::string> words = {"plan", "default", "something-new"};
  const auto normal = EngineCapabilities(CODING_ENGINE_ANTIGRAVITY, {}, words);
  EXPECT_THAT(Modes(normal.available_permission_modes()),
              ElementsAre(CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_PLAN,
                          CODING_PERMISSION_MODE_BYPASS));
  EXPECT_THAT(Modes(normal.restart_permission_modes()), ElementsAre(CODING_PERMISSION_MODE_BYPASS));
  EXPECT_FALSE(normal.can_set_network_access());

  // Launched in bypass, every other offered mode needs a restart.
  const auto bypass =
      EngineCapabilities(CODING_ENGINE_ANTIGRAVITY, {CODING_PERMISSION_MODE_BYPASS, true}, words);
  EXPECT_THAT(Modes(bypass.restart_permission_modes()),
              ElementsAre(CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_PLAN));
}

TEST(EngineCapabilities, HarnessesHaveNoModesAndPrimeAnswersNoInteractions) {
  const auto pi = EngineCapabilities(CODING_ENGINE_PI, {});
  const auto prime = EngineCapabilities(CODING_ENGINE_PRIME_VIRIR, {});
  EXPECT_THAT(Modes(pi.available_permission_modes()), IsEmpty());
  EXPECT_TRUE(pi.can_answer_interactions());
  EXPECT_FALSE(prime.can_answer_interactions());
  EXPECT_TRUE(prime.can_steer());
  EXPECT_FALSE(prime.can_set_permission_mode_live());
}

TEST(Efforts, AntigravityOrderPutsUnknownLevelsFirst) {
  const std::vector<std::string> levels = {"max", "high", "turbo", "minimal", "weird", "low"};
  EXPECT_THAT(SortAntigravityEfforts(levels),
              ElementsAre("turbo", "weird", "minimal", "low", "high", "max"));
}

TEST(Efforts, PrimeVirirLevelsFollowTheThinkingTable) {
  EXPECT_THAT(PrimeVirirModelEfforts(false, nullptr), IsEmpty());
  EXPECT_THAT(PrimeVirirModelEfforts(true, nullptr),
              ElementsAre("off", "minimal", "low", "medium", "high"));
  // "minimal" mapped to nothing is left out; "xhigh" is offered only when mapped to a value.
  const ThinkingLevelTable table = {
      {"minimal", std::nullopt}, {"xhigh", "32000"}, {"max", std::nullopt}};
  EXPECT_THAT(PrimeVirirModelEfforts(false, &table),
              ElementsAre("off", "low", "medium", "high", "xhigh"));
  EXPECT_THAT(PrimeVirirAvailableEfforts({}), ElementsAre("off"));
  EXPECT_THAT(PiModelEfforts(false), IsEmpty());
}

}  // namespace
}  // namespace rules::coding
