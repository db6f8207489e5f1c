#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/app_preferences.h"
#include "app/core/gud_service.h"

namespace core {
namespace {

using Key = GUDService::Key;

TEST(GUDServiceTest, EveryKeyNamesItsEntry) {
  // The raw values and scopes of all 54 keys, in declaration order.
  const std::pair<std::string_view, bool> expected[] = {
      {"backgroundEffectSelection", true},
      {"fullInkThemeIDs", true},
      {"sessionArtworkOpacityOverrides", true},
      {"themeAppearances", true},
      {"windowBackgroundEnabled", true},
      {"windowBackgroundBlurred", true},
      {"windowBackgroundBlurDefault", true},
      {"windowBackgroundBlurRadius", true},
      {"windowBackgroundBlurOpacity", true},
      {"workflowVirirWordWrap", false},
      {"codingThreadWordWrap", false},
      {"workflowVirirDebug", true},
      {"codingThreadDebug", true},
      {"workflowVoiceAutoSend", true},
      {"workflowVoiceAutoSendDefault", true},
      {"codingVoiceAutoSend", true},
      {"voicePlaybackRate", true},
      {"voicePlaybackVolume", true},
      {"voicePlaybackSessionVolume", true},
      {"voiceInputLocale", true},
      {"appPreferences", false},
      {"editorPreferences", true},
      {"recentWorkflows", true},
      {"workstationSettings", true},
      {"workstationID", true},
      {"inferenceSetupCompleted", true},
      {"seenScenes", true},
      {"virirWindowFrames", true},
      {"codingWindowFrames", true},
      {"code.engine", false},
      {"code.hiddenEngines", false},
      {"code.claude.model", false},
      {"code.claude.effort", false},
      {"claudeCodePermissionMode", false},
      {"code.claude.customInstructionDocumentID", false},
      {"code.pi.model.provider", false},
      {"code.pi.model", false},
      {"code.pi.thinking", false},
      {"piRepositoryContextFiles", false},
      {"piCustomInstructionDocumentID", false},
      {"code.codex.model", false},
      {"code.codex.effort", false},
      {"code.codex.permissionMode", false},
      {"code.codex.networkAccess", false},
      {"code.codex.serviceTier", false},
      {"code.codex.customInstructionDocumentID", false},
      {"code.antigravity.model", false},
      {"code.antigravity.effort", false},
      {"code.antigravity.permissionMode", false},
      {"code.antigravity.customInstructionDocumentID", false},
      {"code.primeVirir.model.provider", false},
      {"code.primeVirir.model", false},
      {"code.primeVirir.thinking", false},
      {"code.primeVirir.customInstructionDocumentID", false},
  };
  static_assert(std::size(expected) == GUDService::kKeyCount);
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < GUDService::kKeyCount; ++i) {
    const auto key = static_cast<Key>(i);
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(GUDService::RawValue(key), expected[i].first);
    EXPECT_EQ(GUDService::ScopeOf(key) == GUDService::Scope::perUser, expected[i].second);
    EXPECT_EQ(GUDService::keyName(key), expected[i].first);
    EXPECT_TRUE(seen.insert(expected[i].first).second);
  }
}

TEST(GUDServiceTest, NamesWithUsersAndSuffixes) {
  struct Case {
    std::string_view user_id;
    Key key;
    std::optional<std::string_view> suffix;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"u1", Key::inferenceSetupCompleted, std::nullopt, "User-u1.inferenceSetupCompleted"},
      {"u1", Key::inferenceSetupCompleted, "s", "User-u1.inferenceSetupCompleted.s"},
      {"  u1\n", Key::seenScenes, std::nullopt, "User-u1.seenScenes"},
      {"\tu 1\r\n", Key::seenScenes, "", "User-u 1.seenScenes"},
      {"u1", Key::windowBackgroundBlurDefault, "code", "User-u1.windowBackgroundBlurDefault.code"},
      {"", Key::seenScenes, std::nullopt, std::nullopt},
      {"   ", Key::seenScenes, "s", std::nullopt},
      {"\n\u00a0", Key::editorPreferences, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user_id));
    EXPECT_EQ(GUDService::userKey(c.user_id, c.key, c.suffix), c.expected);
  }
  EXPECT_EQ(GUDService::keyName(Key::windowBackgroundBlurDefault, "code"),
            "windowBackgroundBlurDefault.code");
  EXPECT_EQ(GUDService::keyName(Key::appPreferences, ""), "appPreferences");
}

TEST(GUDServiceTest, JSONEntries) {
  platform::defaults::DefaultsStore store;
  GUDService gud(store);
  ASSERT_TRUE(gud.writeCodable({{"a", 1}}, Key::codeHiddenEngines));
  EXPECT_EQ(store.Get("code.hiddenEngines"), (nlohmann::json{{"a", 1}}));

  ASSERT_TRUE(gud.writeUserJSON(" u1 ", "x", Key::workstationID));
  EXPECT_EQ(gud.readJSON("u1", Key::workstationID), "x");
  EXPECT_EQ(gud.readJSON("u2", Key::workstationID), std::nullopt);
  auto blank = gud.writeUserJSON(" ", "x", Key::workstationID);
  ASSERT_FALSE(blank);
  EXPECT_TRUE(blank.error().Is(GUDService::kNoUserKey));

  // Text that is not UTF-8 cannot be encoded: nothing is stored.
  EXPECT_FALSE(gud.writeCodable("\xff", Key::codeEngine));
  EXPECT_EQ(store.Get("code.engine"), std::nullopt);

  ASSERT_TRUE(gud.removeUserEntry("u1", Key::workstationID));
  EXPECT_EQ(gud.readJSON("u1", Key::workstationID), std::nullopt);
}

TEST(AppPreferencesTest, ReadingStoredRecords) {
  const AppPreferences defaults;
  struct Case {
    const char* name;
    nlohmann::json stored;
    AppPreferences expected;
  };
  AppPreferences old_off = defaults;
  old_off.enableDashboardShortcut = false;
  AppPreferences custom;
  custom.showCodingScrollIndicator = true;
  custom.shortcutsKeyboardShortcut = {36, 256, "Return"};
  const Case cases[] = {
      {"older name only", {{"enableDoubleCapsLockAlwaysOnTop", false}}, old_off},
      {"new name first",
       {{"enableDashboardShortcut", true}, {"enableDoubleCapsLockAlwaysOnTop", false}},
       defaults},
      {"wrong type", {{"showCodingScrollIndicator", "yes"}}, defaults},
      {"bad shortcut", {{"shortcutsKeyboardShortcut", {{"keyCode", -1}}}}, defaults},
      {"not an object", "enableDashboardShortcut", defaults},
      {"unknown members",
       {{"showCodingScrollIndicator", true},
        {"other", 1},
        {"shortcutsKeyboardShortcut",
         {{"keyCode", 36}, {"modifiers", 256}, {"keyName", "Return"}}}},
       custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::defaults::DefaultsStore store;
    ASSERT_TRUE(store.Set("appPreferences", c.stored));
    EXPECT_EQ(AppPreferences::load(GUDService(store)), c.expected);
  }
  platform::defaults::DefaultsStore empty;
  EXPECT_EQ(AppPreferences::load(GUDService(empty)), defaults);
}

TEST(AppPreferencesTest, WritingMovesTheOlderMemberAndPosts) {
  platform::defaults::DefaultsStore store;
  GUDService gud(store);
  platform::notifications::NotificationBus bus;
  int posts = 0;
  auto subscription =
      bus.Subscribe("appPreferencesDidChange", [&](const nlohmann::json&) { ++posts; });
  ASSERT_TRUE(store.Set("appPreferences", {{"enableDoubleCapsLockAlwaysOnTop", false}}));

  auto preferences = AppPreferences::load(gud);
  ASSERT_TRUE(preferences.save(gud, bus));
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(store.Get("appPreferences"), nlohmann::json::parse(R"({"enableDashboardShortcut":false,
                "showCodingScrollIndicator":false,"showVirirWindowScrollIndicator":true,
                "shortcutsKeyboardShortcut":{"keyCode":49,"modifiers":768,"keyName":"Space"}})"));
  EXPECT_EQ(AppPreferences::load(gud), preferences);
}

TEST(AppPreferencesTest, KeptAcrossLaunches) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "gud-preferences.json";
  std::filesystem::remove(path);
  platform::notifications::NotificationBus bus;
  AppPreferences changed;
  changed.showCodingScrollIndicator = true;
  {
    auto store = platform::defaults::DefaultsStore::Open(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(changed.save(GUDService(**store), bus));
    ASSERT_TRUE(GUDService(**store).writeUserJSON("u1", true, Key::inferenceSetupCompleted));
  }
  auto reopened = platform::defaults::DefaultsStore::Open(path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(AppPreferences::load(GUDService(**reopened)), changed);
  EXPECT_EQ((*reopened)->GetBool("User-u1.inferenceSetupCompleted"), true);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace core
