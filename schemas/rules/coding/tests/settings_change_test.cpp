#include "schemas/rules/coding/settings_change.h"

#include <gtest/gtest.h>

#include "schemas/rules/coding/capabilities.h"
#include "schemas/rules/coding/configuration.h"

namespace rules::coding {
namespace {

using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using pubsub::v1::CODING_THREAD_STATUS_IDLE;
using pubsub::v1::CODING_THREAD_STATUS_RUNNING;
using pubsub::v1::CODING_THREAD_STATUS_STARTING;

CodingSessionConfiguration Config(std::string_view json) {
  return ConfigurationFromJson(json).value_or(CodingSessionConfiguration{});
}

CodingSessionSettings Running(CodingEngine engine, std::string_view requested_json) {
  CodingSessionSettings settings;
  *settings.mutable_requested() = Config(requested_json);
  *settings.mutable_capabilities() = EngineCapabilities(engine, {});
  return settings;
}

std::string ErrorOf(const base::Result<SettingsChangePlan>& result) {
  return result ? "" : result.error().message();
}

TEST(SettingsChange, RefusalsInOrder) {
  const auto claude = Running(CODING_ENGINE_CLAUDE_CODE, R"({"effort": "high"})");
  const auto next = Config(R"({"effort": "low"})");
  SettingsChangeRequest request{CODING_ENGINE_CLAUDE_CODE, &claude, nullptr, false, false,
                                CODING_THREAD_STATUS_IDLE};
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)), "configuration is required");

  request.next = &next;
  request.restarting = true;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)), "Claude Code is restarting to apply settings");

  request.restarting = false;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)),
            "this change restarts Claude Code; confirm the restart to apply it");

  request.restart_allowed = true;
  auto plan = CheckSettingsChange(request);
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_TRUE(plan->restart);
  EXPECT_EQ(plan->requested.effort(), "low");
}

TEST(SettingsChange, LaunchOnlyFieldsAndOfferedSettings) {
  const auto claude =
      Running(CODING_ENGINE_CLAUDE_CODE, R"({"customInstructionDocumentId": "d1"})");
  SettingsChangeRequest request{CODING_ENGINE_CLAUDE_CODE, &claude, nullptr, false, true,
                                CODING_THREAD_STATUS_IDLE};
  const auto other_doc = Config(R"({"customInstructionDocumentId": "d2"})");
  request.next = &other_doc;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)),
            "custom instructions and context files apply at launch; restart and resume to change "
            "them");

  // The flag is dropped for Claude Code, so asking for it changes nothing.
  const auto flag =
      Config(R"({"customInstructionDocumentId": "d1", "contextFilesDisabled": true})");
  request.next = &flag;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)), "");

  const auto network = Config(R"({"customInstructionDocumentId": "d1", "networkAccess": true})");
  request.next = &network;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)),
            "Claude Code does not support network access settings");

  const auto tier = Config(R"({"customInstructionDocumentId": "d1", "serviceTier": "fast"})");
  request.next = &tier;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)), "Claude Code does not offer speed settings");
}

TEST(SettingsChange, BetweenTurnsUnlessTheEngineConfiguresWhileRunning) {
  const auto claude = Running(CODING_ENGINE_CLAUDE_CODE, "{}");
  const auto auto_mode = Config(R"({"permissionMode": "CODING_PERMISSION_MODE_AUTO"})");
  SettingsChangeRequest request{CODING_ENGINE_CLAUDE_CODE,   &claude, &auto_mode, false, false,
                                CODING_THREAD_STATUS_RUNNING};
  EXPECT_EQ(ErrorOf(CheckSettingsChange(request)), "settings may only change between turns");
  request.status = CODING_THREAD_STATUS_IDLE;
  auto plan = CheckSettingsChange(request);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->restart);

  const auto codex = Running(CODING_ENGINE_CODEX, "{}");
  SettingsChangeRequest codex_request{CODING_ENGINE_CODEX,         &codex, &auto_mode, false, false,
                                      CODING_THREAD_STATUS_RUNNING};
  EXPECT_EQ(ErrorOf(CheckSettingsChange(codex_request)), "");
  codex_request.status = CODING_THREAD_STATUS_STARTING;
  EXPECT_EQ(ErrorOf(CheckSettingsChange(codex_request)), "settings may only change between turns");
}

TEST(ChangeNeedsRestart, FollowsTheEnginesRules) {
  const auto claude_caps = EngineCapabilities(CODING_ENGINE_CLAUDE_CODE, {});
  const auto codex_caps = EngineCapabilities(CODING_ENGINE_CODEX, {});
  const auto none = Config("{}");
  const auto inherit = Config(R"({"permissionMode": "CODING_PERMISSION_MODE_INHERIT"})");
  const auto auto_mode = Config(R"({"permissionMode": "CODING_PERMISSION_MODE_AUTO"})");
  const auto bypass = Config(R"({"permissionMode": "CODING_PERMISSION_MODE_BYPASS"})");
  const auto model = Config(R"({"model": {"modelId": "opus"}})");

  EXPECT_FALSE(ChangeNeedsRestart(CODING_ENGINE_CLAUDE_CODE, claude_caps, none, inherit))
      << "unset and INHERIT are the same mode";
  EXPECT_TRUE(ChangeNeedsRestart(CODING_ENGINE_CLAUDE_CODE, claude_caps, auto_mode, inherit));
  EXPECT_FALSE(ChangeNeedsRestart(CODING_ENGINE_CLAUDE_CODE, claude_caps, none, auto_mode));
  EXPECT_TRUE(ChangeNeedsRestart(CODING_ENGINE_CLAUDE_CODE, claude_caps, auto_mode, bypass));
  EXPECT_FALSE(ChangeNeedsRestart(CODING_ENGINE_CLAUDE_CODE, claude_caps, none, model));
  EXPECT_TRUE(ChangeNeedsRestart(CODING_ENGINE_CODEX, codex_caps, auto_mode, bypass));
  EXPECT_FALSE(ChangeNeedsRestart(CODING_ENGINE_CODEX, codex_caps, auto_mode, inherit));
  EXPECT_FALSE(ChangeNeedsRestart(CODING_ENGINE_PI, {}, none, Config(R"({"effort": "high"})")));
}

}  // namespace
}  // namespace rules::coding
