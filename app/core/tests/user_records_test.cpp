#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/editor_preferences.h"
#include "app/core/recent_workflows.h"
#include "app/core/workstation_id.h"
#include "app/core/workstation_settings.h"
#include "platform/secrets/fake_secret_store.h"
#include "schemas/rules/ids/ulid.h"

namespace core {
namespace {

using Key = GUDService::Key;

// A store whose file cannot be written: every change fails.
std::unique_ptr<platform::defaults::DefaultsStore> UnwritableStore() {
  auto path = std::filesystem::path(::testing::TempDir()) / "no-such-folder" / "prefs.json";
  auto store = platform::defaults::DefaultsStore::Open(path);
  EXPECT_TRUE(store);
  return std::move(*store);
}

RecentWorkflow Named(std::string id, std::string title) {
  RecentWorkflow workflow;
  workflow.id = std::move(id);
  workflow.title = std::move(title);
  return workflow;
}

RecentWorkflows OneRecent() { return RecentWorkflows{{Named("w1", "One")}}; }

class UserRecordsTest : public ::testing::Test {
 protected:
  void SignIn(std::string id) {
    User user;
    user.id = std::move(id);
    ASSERT_TRUE(keychain.saveLastLoggedInUser(user));
  }
  const rules::ids::Clock clock = [] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000));
  };
  const rules::ids::RandomSource random = [](std::span<std::uint8_t> bytes) {
    std::ranges::fill(bytes, std::uint8_t{7});
  };

  platform::secrets::FakeSecretStore secrets;
  platform::notifications::NotificationBus bus;
  KeychainItem keychain{secrets, bus, "tests", [](std::string_view) {}};
  platform::defaults::DefaultsStore store;
  GUDService gud{store};
};

TEST_F(UserRecordsTest, NothingWithoutAUser) {
  EXPECT_FALSE(WorkstationSettings::load(keychain, gud));
  auto saved =
      WorkstationSettings{"Mac", nlohmann::json::array(), std::nullopt}.save(keychain, gud);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().Is(KeychainItem::kUndefinedService));
  EXPECT_TRUE(OneRecent().save(keychain, gud));
  EXPECT_TRUE(RecentWorkflows::clear(keychain, gud));
  EXPECT_FALSE(loadWorkstationID(keychain, gud));
  auto ensured = ensureWorkstationID(keychain, gud, clock, random);
  ASSERT_FALSE(ensured);
  EXPECT_TRUE(ensured.error().Is(KeychainItem::kUndefinedService));

  // A blank user id forms no key either.
  SignIn("  ");
  const WorkstationSettings mac{"Mac", nlohmann::json::array(), std::nullopt};
  EXPECT_TRUE(mac.save(keychain, gud).error().Is(KeychainItem::kUndefinedService));
  EXPECT_TRUE(ensureWorkstationID(keychain, gud, clock, random)
                  .error()
                  .Is(KeychainItem::kUndefinedService));
  EXPECT_TRUE(OneRecent().save(keychain, gud));
  EXPECT_FALSE(EditorPreferences::load(gud, " \n"));
  EXPECT_FALSE(EditorPreferences{}.save(gud, ""));
}

TEST_F(UserRecordsTest, WorkstationSettingsAndRecentWorkflows) {
  SignIn("u1");
  WorkstationSettings settings{"Ada's desk", {{{"path", "/home/ada/src"}}}, "personal"};
  ASSERT_TRUE(settings.save(keychain, gud));
  EXPECT_TRUE(store.Get("User-u1.workstationSettings"));
  EXPECT_EQ(WorkstationSettings::load(keychain, gud), settings);
  EXPECT_EQ(WorkstationSettings::savedDeviceName(keychain, gud), "Ada's desk");

  // Written by something else as a string, or with a member of the wrong type: nothing stored.
  for (nlohmann::json other : {nlohmann::json(settings.ToJSON().dump()),
                               nlohmann::json{{"deviceName", 5}, {"defaultRepoPaths", {}}}}) {
    ASSERT_TRUE(store.Set("User-u1.workstationSettings", other));
    EXPECT_FALSE(WorkstationSettings::load(keychain, gud));
    EXPECT_EQ(store.Get("User-u1.workstationSettings"), other);  // loads never write
  }

  RecentWorkflow full{"w1", "One", "pi", nlohmann::json{{"icon", "star"}}, true, "cc",
                      "cx", "ag",  "pv"};
  RecentWorkflows recent{{full, Named("w2", "Two")}};
  ASSERT_TRUE(recent.save(keychain, gud));
  EXPECT_EQ(RecentWorkflows::load(keychain, gud), recent);
  EXPECT_FALSE(recent.ToJSON()["workflows"][1].contains("piRepoKey"));
  ASSERT_TRUE(RecentWorkflows::clear(keychain, gud));
  EXPECT_FALSE(RecentWorkflows::load(keychain, gud));
  EXPECT_FALSE(store.Get("User-u1.recentWorkflows"));
}

TEST_F(UserRecordsTest, WorkstationID) {
  SignIn("u1");
  ASSERT_TRUE(store.Set("User-u1.workstationID", " 01HZX3J7K8M9N0P1Q2R3S4T5V6\n"));
  EXPECT_EQ(loadWorkstationID(keychain, gud), "01HZX3J7K8M9N0P1Q2R3S4T5V6");
  EXPECT_EQ(ensureWorkstationID(keychain, gud, clock, random), "01HZX3J7K8M9N0P1Q2R3S4T5V6");

  for (nlohmann::json unusable : {nlohmann::json(" \n "), nlohmann::json(42)}) {
    ASSERT_TRUE(store.Set("User-u1.workstationID", unusable));
    EXPECT_FALSE(loadWorkstationID(keychain, gud));
    auto made = ensureWorkstationID(keychain, gud, clock, random);
    ASSERT_TRUE(made);
    EXPECT_EQ(rules::ids::TimeOfUlid(*made),
              rules::ids::UlidTime(std::chrono::milliseconds(1'700'000'000'000)));
    EXPECT_EQ(store.Get("User-u1.workstationID"), *made);
    EXPECT_EQ(ensureWorkstationID(keychain, gud, clock, random), *made);
  }

  // Another user on this computer gets an id of their own.
  SignIn("u2");
  auto other = ensureWorkstationID(keychain, gud, clock, random);
  ASSERT_TRUE(other);
  EXPECT_TRUE(store.Get("User-u2.workstationID"));
}

TEST_F(UserRecordsTest, WorkstationIDThatCannotBeKeptIsNotHandedOut) {
  SignIn("u1");
  auto unwritable = UnwritableStore();
  GUDService failing(*unwritable);
  auto made = ensureWorkstationID(keychain, failing, clock, random);
  ASSERT_FALSE(made);
  EXPECT_FALSE(loadWorkstationID(keychain, failing));
}

TEST_F(UserRecordsTest, EditorPreferencesKeepTheirOtherMembers) {
  EXPECT_EQ(EditorPreferences::loadOrDefault(gud, "u1").fontSize, 13);
  nlohmann::json stored = {{"fontSize", 15.0}, {"fontName", "Menlo"}, {"lineSpacing", 1.2}};
  ASSERT_TRUE(store.Set("User-u1.editorPreferences", stored));
  auto loaded = EditorPreferences::load(gud, "u1");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->fontSize, 15);
  ASSERT_TRUE(loaded->save(gud, "u1"));
  EXPECT_EQ(store.Get("User-u1.editorPreferences"), stored);
  ASSERT_TRUE(store.Set("User-u1.editorPreferences", {{"fontSize", "big"}}));
  EXPECT_FALSE(EditorPreferences::load(gud, "u1"));
}

TEST_F(UserRecordsTest, FontSizeSteps) {
  struct Case {
    std::optional<double> stored;  // none: nothing stored
    double step;
    std::optional<double> expected;  // none: no save, no notification
  };
  const Case cases[] = {
      {std::nullopt, +1, 14},
      {std::nullopt, -1, 12},
      {48, +1, std::nullopt},
      {8, -1, std::nullopt},
      {60, +1, 48},
      {60, -1, 48},
      {5, +1, 8},
      {5, -1, 8},
      {12.5, +1, 13.5},
      {47.5, +1, 48},
      {9, -1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.value_or(-1) << " " << c.step);
    platform::defaults::DefaultsStore fresh;
    GUDService fresh_gud(fresh);
    if (c.stored) ASSERT_TRUE(fresh.Set("User-u1.editorPreferences", {{"fontSize", *c.stored}}));
    int posts = 0;
    auto subscription =
        bus.Subscribe("editorPreferencesDidChange", [&](const nlohmann::json&) { ++posts; });

    EditorPreferences::adjustFontSize(fresh_gud, bus, "u1", c.step);
    auto after = EditorPreferences::load(fresh_gud, "u1");
    if (c.expected) {
      ASSERT_TRUE(after);
      EXPECT_EQ(after->fontSize, *c.expected);
      EXPECT_EQ(posts, 1);
    } else {
      EXPECT_EQ(after ? std::optional(after->fontSize) : std::nullopt, c.stored);
      EXPECT_EQ(posts, 0);
    }
  }
}

TEST_F(UserRecordsTest, FontSizeStepWithoutAUser) {
  int posts = 0;
  auto subscription =
      bus.Subscribe("editorPreferencesDidChange", [&](const nlohmann::json&) { ++posts; });
  EditorPreferences::adjustFontSize(gud, bus, std::nullopt, +1);
  EXPECT_EQ(posts, 0);
  // A blank id stores nothing but still announces the change.
  EditorPreferences::adjustFontSize(gud, bus, std::string(" "), +1);
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(EditorPreferences::load(gud, " "));
}

}  // namespace
}  // namespace core
