#include "app/core/keychain_item.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/secrets/fake_secret_store.h"

namespace core {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view kService = "app.direri.Direri.tests";

// The in-memory store with failures that a real keyring can show one item at a time.
class FlakyStore final : public platform::secrets::SecretStore {
 public:
  base::Result<std::optional<std::string>> Read(std::string_view service,
                                                std::string_view account) override {
    ++reads;
    if (unreadable.contains(std::string(account))) {
      return base::Fail(platform::secrets::kUnreadable, "the item is locked");
    }
    return inner.Read(service, account);
  }
  base::Result<void> Write(std::string_view service, std::string_view account,
                           std::string_view data) override {
    if (refuse_writes) return base::Fail(platform::secrets::kUnreadable, "write refused");
    return inner.Write(service, account, data);
  }
  base::Result<void> Delete(std::string_view service, std::string_view account) override {
    if (refuse_deletes) return base::Fail(platform::secrets::kUnreadable, "delete refused");
    return inner.Delete(service, account);
  }

  std::optional<std::string> Raw(std::string_view account) {
    auto value = inner.Read(kService, account);
    return value ? *value : std::nullopt;
  }
  void Put(std::string_view account, std::string_view data) {
    ASSERT_TRUE(inner.Write(kService, account, data));
  }

  platform::secrets::FakeSecretStore inner;
  std::set<std::string> unreadable;
  bool refuse_writes = false;
  bool refuse_deletes = false;
  int reads = 0;
};

User SomeUser(std::string id = "user-1") {
  User user;
  user.id = std::move(id);
  user.username = "ada";
  user.phoneNumber = "+15550100";
  user.isAdmin = false;
  user.profileImageMediaId = "media-1";
  return user;
}

platform::json::TimePoint At(double seconds_since_2001) {
  return platform::json::DecodeDate(seconds_since_2001);
}

class KeychainItemTest : public ::testing::Test {
 protected:
  KeychainItem& keychain() { return keychain_; }
  // The notifications posted so far.
  std::vector<std::string> posted;

  void Observe(std::string name) {
    subscriptions_.push_back(
        bus_.Subscribe(name, [this, name](const nlohmann::json&) { posted.push_back(name); }));
  }

  void SignIn(const User& user = SomeUser()) { ASSERT_TRUE(keychain_.saveLastLoggedInUser(user)); }

  FlakyStore store;
  std::vector<std::string> lines;

 private:
  platform::notifications::NotificationBus bus_;
  std::vector<platform::notifications::NotificationBus::Subscription> subscriptions_;
  KeychainItem keychain_{store, bus_, std::string(kService),
                         [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(KeychainItemTest, AbsentAndUnreadableItemsAreDistinct) {
  auto absent = keychain().read("currentLoggedInUserAuth");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().Is(KeychainItem::kNoPassword));
  EXPECT_FALSE(keychain().currentLoggedInUserAuth());
  EXPECT_THAT(lines, ElementsAre("no current user saved in keychain"));

  store.Put("currentLoggedInUserAuth", R"({"accessToken":"a","refreshToken":"r"})");
  store.unreadable.insert("currentLoggedInUserAuth");
  auto locked = keychain().read("currentLoggedInUserAuth");
  ASSERT_FALSE(locked);
  EXPECT_TRUE(locked.error().Is(KeychainItem::kUnhandledError));
  EXPECT_TRUE(locked.error().Is(platform::secrets::kUnreadable));
  EXPECT_FALSE(locked.error().Is(KeychainItem::kNoPassword));

  // Nothing is written over an item that could not be read.
  auto saved = keychain().saveCurrentLoggedInUserAuth({"new", "new-refresh", std::nullopt});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().Is(KeychainItem::kUnhandledError));
  EXPECT_EQ(store.inner.changes(), 1);
}

TEST_F(KeychainItemTest, UndecodableItemIsKeptUntilTheNextSaveReplacesIt) {
  for (std::string_view stored :
       {R"({"accessToken":"a"})", "not json", R"(["a","r"])",
        R"({"accessToken":"a","refreshToken":"r","expirationDate":"x"})"}) {
    SCOPED_TRACE(stored);
    store.Put("currentLoggedInUserAuth", stored);
    const int changes = store.inner.changes();

    auto read = keychain().read("currentLoggedInUserAuth");
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().Is(KeychainItem::kDecodingPasswordErr));
    // The error never quotes the stored bytes.
    EXPECT_THAT(read.error().message(), Not(HasSubstr("\"a\"")));
    EXPECT_FALSE(keychain().currentLoggedInUserAuth());
    EXPECT_EQ(store.Raw("currentLoggedInUserAuth"), stored);
    EXPECT_EQ(store.inner.changes(), changes);

    SessionAuthInfo auth{"access", "refresh", At(100.5)};
    ASSERT_TRUE(keychain().saveCurrentLoggedInUserAuth(auth));
    EXPECT_EQ(keychain().currentLoggedInUserAuth(), auth);
  }
}

TEST_F(KeychainItemTest, SaveReportsEveryFailure) {
  SessionAuthInfo auth{"access", "refresh", std::nullopt};
  store.refuse_writes = true;
  auto add = keychain().saveCurrentLoggedInUserAuth(auth);
  ASSERT_FALSE(add);
  EXPECT_TRUE(add.error().Is(KeychainItem::kEncodePasswordErr));

  store.refuse_writes = false;
  ASSERT_TRUE(keychain().saveCurrentLoggedInUserAuth(auth));
  store.refuse_writes = true;
  auto update = keychain().saveCurrentLoggedInUserAuth({"other", "refresh", std::nullopt});
  ASSERT_FALSE(update);
  EXPECT_TRUE(update.error().Is(KeychainItem::kUnhandledError));
  EXPECT_EQ(keychain().currentLoggedInUserAuth(), auth);

  // A value of another kind than the account holds, and text that is not UTF-8.
  store.refuse_writes = false;
  auto wrong = keychain().save(nlohmann::json{{"accessToken", "a"}}, "currentLoggedInUserAuth");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().Is(KeychainItem::kEncodePasswordErr));
  auto bad_text = keychain().save(SessionAuthInfo{"\xff\xfe", "r", std::nullopt}.ToJSON(),
                                  "currentLoggedInUserAuth");
  ASSERT_FALSE(bad_text);
  EXPECT_TRUE(bad_text.error().Is(KeychainItem::kEncodePasswordErr));
  EXPECT_EQ(keychain().currentLoggedInUserAuth(), auth);
}

TEST_F(KeychainItemTest, AccountsOfNoKnownKind) {
  for (std::string_view account :
       {"somethingElse", "userAPIKeys.", "contentKeyringX.u", "CurrentLoggedInUserAuth"}) {
    SCOPED_TRACE(account);
    store.Put(account, "{}");
    auto read = keychain().read(account);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().Is(KeychainItem::kUnhandledDecoding));
    auto saved = keychain().save(nlohmann::json::object(), account);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().Is(KeychainItem::kUnhandledDecoding));
    EXPECT_EQ(store.Raw(account), "{}");
  }
}

TEST_F(KeychainItemTest, PerUserItemsNeedAKnownUser) {
  auto saved = keychain().saveForCurrentUser(nlohmann::json::array(), "otherCredentials");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().Is(KeychainItem::kUndefinedService));
  EXPECT_FALSE(keychain().otherCredentials());
  EXPECT_EQ(keychain().slackConnections(), nlohmann::json::array());
  keychain().deleteForCurrentUser("otherCredentials");
  EXPECT_EQ(store.inner.changes(), 0);

  SignIn(SomeUser("u 1"));
  nlohmann::json credentials = nlohmann::json::array({{{"id", "c1"}, {"value", "secret"}}});
  ASSERT_TRUE(keychain().saveForCurrentUser(credentials, "otherCredentials"));
  EXPECT_TRUE(store.Raw("otherCredentials.u 1"));
  EXPECT_EQ(keychain().otherCredentials(), credentials);
  keychain().deleteForCurrentUser("otherCredentials");
  EXPECT_FALSE(store.Raw("otherCredentials.u 1"));
}

TEST_F(KeychainItemTest, LastUserIsWrittenOnlyWhenNewer) {
  struct Case {
    const char* name;
    std::optional<double> cached_updated;
    std::string new_id;
    std::optional<double> new_updated;
    bool writes;
  };
  const Case cases[] = {
      {"another id", 10, "user-2", std::nullopt, true},
      {"later update", 10, "user-1", 11, true},
      {"same update", 10, "user-1", 10, false},
      {"older update", 10, "user-1", 9, false},
      {"no new update", 10, "user-1", std::nullopt, false},
      {"first update", std::nullopt, "user-1", 1, true},
      {"neither has one", std::nullopt, "user-1", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::secrets::FakeSecretStore fresh;
    platform::notifications::NotificationBus bus;
    KeychainItem keychain(fresh, bus, std::string(kService), [](std::string_view) {});
    auto cached = SomeUser();
    if (c.cached_updated) cached.updatedAt = At(*c.cached_updated);
    ASSERT_TRUE(keychain.saveLastLoggedInUser(cached));
    auto next = SomeUser(c.new_id);
    next.username = "changed";
    if (c.new_updated) next.updatedAt = At(*c.new_updated);

    ASSERT_TRUE(keychain.saveLastLoggedInUser(next));
    EXPECT_EQ(fresh.changes(), c.writes ? 2 : 1);
    EXPECT_EQ(keychain.lastLoggedInUser(), c.writes ? next : cached);
  }
}

TEST_F(KeychainItemTest, LastUserCacheAndItsLogLines) {
  auto user = SomeUser();
  user.updatedAt = At(0.5);
  store.Put("lastLoggedInUser", user.ToJSON().dump());
  EXPECT_EQ(keychain().lastLoggedInUser(), user);
  EXPECT_THAT(lines, ElementsAre("----read item decoded into me----", "userId: user-1",
                                 "---------------------------------"));
  const int reads = store.reads;
  EXPECT_EQ(keychain().lastLoggedInUser(), user);
  EXPECT_EQ(store.reads, reads);

  // A failed save keeps the cached user.
  store.refuse_writes = true;
  EXPECT_FALSE(keychain().saveLastLoggedInUser(SomeUser("user-2")));
  EXPECT_EQ(keychain().lastLoggedInUser(), user);

  // A refused delete keeps it too; a delete of an absent item clears it for good.
  store.refuse_deletes = true;
  lines.clear();
  keychain().deleteLastLoggedInUser();
  EXPECT_THAT(lines, ElementsAre("deleting last saved user from keychain"));
  EXPECT_EQ(keychain().lastLoggedInUser(), user);
  store.refuse_deletes = false;
  keychain().deleteLastLoggedInUser();
  keychain().deleteLastLoggedInUser();
  store.Put("lastLoggedInUser", SomeUser("user-3").ToJSON().dump());
  EXPECT_EQ(keychain().lastLoggedInUser(), std::nullopt);
}

TEST_F(KeychainItemTest, UnreadableLastUserIsAskedAgain) {
  store.Put("lastLoggedInUser", SomeUser().ToJSON().dump());
  store.unreadable.insert("lastLoggedInUser");
  EXPECT_EQ(keychain().lastLoggedInUser(), std::nullopt);
  auto saved = keychain().saveForCurrentUser(nlohmann::json::array(), "slackConnections");
  EXPECT_TRUE(saved.error().Is(KeychainItem::kUndefinedService));

  store.unreadable.clear();
  EXPECT_EQ(keychain().lastLoggedInUser(), SomeUser());
}

TEST_F(KeychainItemTest, GlobalDeletesLogRefusals) {
  store.refuse_deletes = true;
  keychain().deleteCurrentLoggedInUserAuth();
  keychain().deleteCurrentJWTInfo();
  EXPECT_THAT(lines, ElementsAre("deleting last saved auth from keychain",
                                 "deleting last saved JWT from keychain"));
  store.refuse_deletes = false;
  lines.clear();
  keychain().deleteCurrentLoggedInUserAuth();
  keychain().deleteCurrentJWTInfo();
  EXPECT_THAT(lines, IsEmpty());
}

TEST_F(KeychainItemTest, LiveChannelCredentialsStoredForm) {
  JWTInfo info{"header.payload.sig", "UABC", std::string("\x00\x01\xfe", 3), At(86400.25),
               "channel-user"};
  ASSERT_TRUE(keychain().saveCurrentJWTInfo(info));
  auto stored = nlohmann::json::parse(*store.Raw("currentJWTInfo"));
  EXPECT_EQ(stored["seed"], "AAH+");
  EXPECT_EQ(stored["expirationDate"], 86400.25);
  EXPECT_EQ(stored["channelUserId"], "channel-user");
  EXPECT_EQ(keychain().currentJWTInfo(), info);
  // The log names the read, never the token or the seed.
  EXPECT_THAT(lines, ElementsAre("----read item decoded into JWT info----",
                                 "---------------------------------"));

  stored.erase("nkey");
  store.Put("currentJWTInfo", stored.dump());
  EXPECT_FALSE(keychain().currentJWTInfo());
  EXPECT_TRUE(store.Raw("currentJWTInfo"));
  EXPECT_EQ(lines.back(), "no current JWT saved in keychain");
}

TEST_F(KeychainItemTest, OlderProviderKeysMoveOnlyIntoAnEmptyPlace) {
  nlohmann::json keys = {{"openai", "sk-1"}, {"ollamaBaseURL", "http://localhost:11434"}};
  store.Put("userAPIKeys", keys.dump());
  EXPECT_FALSE(keychain().userAPIKeys());  // nobody signed in
  SignIn();

  // The user's place holds something unreadable, then something undecodable: no move.
  store.unreadable.insert("userAPIKeys.user-1");
  EXPECT_FALSE(keychain().userAPIKeys());
  store.unreadable.clear();
  store.Put("userAPIKeys.user-1", R"({"openai":1})");
  EXPECT_FALSE(keychain().userAPIKeys());
  EXPECT_EQ(store.Raw("userAPIKeys.user-1"), R"({"openai":1})");
  EXPECT_TRUE(store.Raw("userAPIKeys"));

  // An empty place takes the older keys, and the older item goes.
  ASSERT_TRUE(store.inner.Delete(kService, "userAPIKeys.user-1"));
  lines.clear();
  EXPECT_EQ(keychain().userAPIKeys(), keys);
  EXPECT_THAT(lines, ElementsAre("----read item decoded into API keys----", "Has OpenAI key: true",
                                 "Has Anthropic key: false", "Has OpenRouter key: false",
                                 "---------------------------------"));
  EXPECT_FALSE(store.Raw("userAPIKeys"));
  lines.clear();
  EXPECT_EQ(keychain().userAPIKeys(), keys);
  EXPECT_THAT(lines, IsEmpty());

  // A move that cannot be saved keeps the older item.
  ASSERT_TRUE(store.inner.Delete(kService, "userAPIKeys.user-1"));
  store.Put("userAPIKeys", keys.dump());
  store.refuse_writes = true;
  EXPECT_EQ(keychain().userAPIKeys(), keys);
  EXPECT_TRUE(store.Raw("userAPIKeys"));
}

TEST_F(KeychainItemTest, SavesPostTheirNotifications) {
  Observe("InferenceCredentialsDidChange");
  Observe("SlackConnectionsDidChange");
  Observe("GoogleWorkspaceCredentialsDidChange");

  // Without a user nothing is saved and nothing posted.
  EXPECT_FALSE(keychain().saveUserAPIKeys({{"anthropic", "k"}}));
  EXPECT_FALSE(keychain().saveSlackConnections(nlohmann::json::array({{{"id", "s"}}})));
  EXPECT_THAT(posted, IsEmpty());

  SignIn();
  ASSERT_TRUE(keychain().saveUserAPIKeys({{"anthropic", "k"}}));
  nlohmann::json slack = nlohmann::json::array({{{"id", "s"}, {"token", "xoxb"}}});
  ASSERT_TRUE(keychain().saveSlackConnections(slack));
  EXPECT_EQ(keychain().slackConnections(), slack);
  ASSERT_TRUE(keychain().saveSlackConnections(nlohmann::json::array()));
  EXPECT_FALSE(store.Raw("slackConnections.user-1"));
  EXPECT_EQ(keychain().slackConnections(), nlohmann::json::array());

  nlohmann::json workspace = {{"client", {{"clientId", "c"}}},
                              {"accounts", nlohmann::json::array()}};
  ASSERT_TRUE(keychain().saveGoogleWorkspace(workspace));
  EXPECT_EQ(keychain().googleWorkspace(), workspace);
  ASSERT_TRUE(keychain().saveGoogleWorkspace({{"accounts", nlohmann::json::array()}}));
  EXPECT_FALSE(store.Raw("googleWorkspace.user-1"));

  store.refuse_writes = true;
  EXPECT_FALSE(keychain().saveUserAPIKeys({{"anthropic", "k2"}}));
  EXPECT_THAT(posted,
              ElementsAre("InferenceCredentialsDidChange", "SlackConnectionsDidChange",
                          "SlackConnectionsDidChange", "GoogleWorkspaceCredentialsDidChange",
                          "GoogleWorkspaceCredentialsDidChange"));
}

TEST_F(KeychainItemTest, PerUserRecordsAndConfigurations) {
  SignIn();
  OpenAIChatGPTOAuthCredentials chatgpt{
      "at", "rt", "client", {"openid", "offline_access"}, At(1000)};
  ASSERT_TRUE(keychain().saveForCurrentUser(chatgpt.ToJSON(), "openAIChatGPTOAuth"));
  EXPECT_EQ(keychain().openAIChatGPTOAuth(), chatgpt);

  nlohmann::json cli = {{"executablePath", "/usr/bin/claude"}, {"version", "2.0.1"}};
  ASSERT_TRUE(keychain().saveForCurrentUser(cli, "claudeCLIConfiguration"));
  EXPECT_EQ(keychain().claudeCLIConfiguration(), cli);
  EXPECT_FALSE(keychain().codexCLIConfiguration());
  EXPECT_FALSE(keychain().saveForCurrentUser({{"version", "1"}}, "piCLIConfiguration"));

  nlohmann::json gemini = {
      {"accessToken", "a"}, {"refreshToken", ""}, {"projectId", "p-1"}, {"lastRefresh", 5.0}};
  store.Put("geminiOAuth", gemini.dump());
  lines.clear();
  ASSERT_TRUE(keychain().read("geminiOAuth"));
  EXPECT_THAT(lines, ElementsAre("----read item decoded into Gemini OAuth----",
                                 "Connected account: p-1", "Project id: p-1",
                                 "Has refresh token: false", "---------------------------------"));
}

TEST_F(KeychainItemTest, ContentKeyring) {
  EXPECT_FALSE(keychain().contentKeyring("u1"));
  const std::string bytes("\x0a\x22\x08\x01\x12\x20", 6);
  ASSERT_TRUE(keychain().saveContentKeyring(bytes, "u1"));
  EXPECT_EQ(store.Raw("contentKeyring.u1"), "\"CiIIARIg\"");
  EXPECT_EQ(keychain().contentKeyring("u1"), bytes);
  EXPECT_FALSE(keychain().contentKeyring("u2"));

  for (std::string_view stored : {R"("not base64!")", R"({"keyring":"CiIIARIg"})", "CiIIARIg"}) {
    store.Put("contentKeyring.u3", stored);
    EXPECT_FALSE(keychain().contentKeyring("u3")) << stored;
  }
  ASSERT_TRUE(keychain().deleteItem("contentKeyring.u1"));
  EXPECT_FALSE(keychain().contentKeyring("u1"));
  EXPECT_FALSE(keychain().saveContentKeyring(bytes, ""));
}

}  // namespace
}  // namespace core
