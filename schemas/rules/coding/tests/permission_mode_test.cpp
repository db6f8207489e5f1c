#include "schemas/rules/coding/permission_mode.h"

#include <gtest/gtest.h>

namespace rules::coding {
namespace {

using common::v1::CODING_PERMISSION_MODE_ACCEPT_EDITS;
using common::v1::CODING_PERMISSION_MODE_AUTO;
using common::v1::CODING_PERMISSION_MODE_BYPASS;
using common::v1::CODING_PERMISSION_MODE_DONT_ASK;
using common::v1::CODING_PERMISSION_MODE_INHERIT;
using common::v1::CODING_PERMISSION_MODE_MANUAL;
using common::v1::CODING_PERMISSION_MODE_PLAN;
using common::v1::CODING_PERMISSION_MODE_UNSPECIFIED;

constexpr CodingPermissionMode kSetModes[] = {
    CODING_PERMISSION_MODE_MANUAL,       CODING_PERMISSION_MODE_AUTO,
    CODING_PERMISSION_MODE_ACCEPT_EDITS, CODING_PERMISSION_MODE_PLAN,
    CODING_PERMISSION_MODE_DONT_ASK,     CODING_PERMISSION_MODE_BYPASS};

TEST(PermissionMode, LaunchTextsReadBackAsTheirMode) {
  for (auto mode : kSetModes) {
    auto text = PermissionModeLaunchText(mode);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(ParsePermissionModeLaunchText(*text).value(), mode) << *text;
  }
  // Unset is written as "inherit" and reads back as INHERIT, like an empty word.
  EXPECT_EQ(PermissionModeLaunchText(CODING_PERMISSION_MODE_UNSPECIFIED), "inherit");
  EXPECT_EQ(ParsePermissionModeLaunchText("").value(), CODING_PERMISSION_MODE_INHERIT);
  EXPECT_EQ(ParsePermissionModeLaunchText("manual").value(), CODING_PERMISSION_MODE_MANUAL);
  // A mode this build does not know has no launch text rather than one that reads as inherit.
  EXPECT_FALSE(PermissionModeLaunchText(static_cast<CodingPermissionMode>(12)).has_value());
}

TEST(PermissionMode, UnknownLaunchWordsFail) {
  for (const char* word : {"Auto", "bypass", " plan", "accept-edits"}) {
    auto parsed = ParsePermissionModeLaunchText(word);
    ASSERT_FALSE(parsed) << word;
    EXPECT_EQ(parsed.error().message(),
              "unsupported permission mode \"" + std::string(word) + "\"");
  }
}

TEST(PermissionMode, CodexPolicyAndSandboxMapBackToTheMode) {
  for (auto mode : kSetModes) {
    const CodexMode codex = CodexModeFor(mode);
    if (codex.kind != EngineModeKind::kMode) continue;
    EXPECT_EQ(CodexModeFromPolicy(codex.approval_policy, codex.sandbox), mode);
  }
  EXPECT_EQ(CodexModeFor(CODING_PERMISSION_MODE_PLAN).kind, EngineModeKind::kNotOffered);
  EXPECT_EQ(CodexModeFor(CODING_PERMISSION_MODE_ACCEPT_EDITS).kind, EngineModeKind::kNotOffered);
  EXPECT_EQ(CodexModeFromPolicy("never", "readOnly"), CODING_PERMISSION_MODE_UNSPECIFIED);

  EXPECT_EQ(CodexNetworkAccess("dangerFullAccess", false), true);
  EXPECT_EQ(CodexNetworkAccess("workspaceWrite", false), false);
  EXPECT_EQ(CodexNetworkAccess("readOnly", std::nullopt), std::nullopt);
  EXPECT_EQ(CodexNetworkAccess("somethingElse", true), std::nullopt);
}

TEST(PermissionMode, AntigravityHasNoDontAskAndItsOwnBypass) {
  EXPECT_EQ(AntigravityModeFor(CODING_PERMISSION_MODE_DONT_ASK).kind, EngineModeKind::kNotOffered);
  EXPECT_EQ(AntigravityModeFor(CODING_PERMISSION_MODE_BYPASS).kind, EngineModeKind::kCliBypass);
  EXPECT_EQ(AntigravityModeFor(CODING_PERMISSION_MODE_ACCEPT_EDITS).mode, "accept-edits");
  EXPECT_EQ(AntigravityModeFromWord("accept-edits"), CODING_PERMISSION_MODE_ACCEPT_EDITS);
  EXPECT_EQ(AntigravityModeFromWord("acceptEdits"), std::nullopt);
  EXPECT_EQ(ClaudeCodeModeFor(CODING_PERMISSION_MODE_INHERIT).kind, EngineModeKind::kEngineDefault);
}

TEST(PermissionMode, NamesInErrorsAndSummaries) {
  EXPECT_EQ(PermissionModeErrorName(CODING_PERMISSION_MODE_ACCEPT_EDITS), "accept_edits");
  EXPECT_EQ(PermissionModeErrorName(CODING_PERMISSION_MODE_PLAN), "plan");
  EXPECT_EQ(PermissionModeErrorName(static_cast<CodingPermissionMode>(12)), "12");
  EXPECT_EQ(PermissionModeSummary(CODING_PERMISSION_MODE_DONT_ASK), "permission mode dont ask");
}

TEST(PermissionMode, BypassNeedsAuthorization) {
  EXPECT_EQ(CheckBypassAuthorization(CODING_PERMISSION_MODE_BYPASS, false).error().message(),
            "bypass requires explicit authorization");
  EXPECT_TRUE(CheckBypassAuthorization(CODING_PERMISSION_MODE_BYPASS, true));
  EXPECT_TRUE(CheckBypassAuthorization(CODING_PERMISSION_MODE_AUTO, false));
}

}  // namespace
}  // namespace rules::coding
