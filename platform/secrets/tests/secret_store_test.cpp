#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/context.h"
#include "platform/process/run.h"
#include "platform/secrets/fake_secret_store.h"
#include "platform/secrets/libsecret_store.h"

namespace platform::secrets {
namespace {

// Whether this process runs beside a private keyring (tests/with_private_keyring).
bool HasPrivateKeyring() { return std::getenv("DIRERI_TEST_KEYRING") != nullptr; }

// A service name of its own per test, so tests sharing one keyring never see each other's items.
std::string TestService() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string("app.direri.test.") + info->test_suite_name() + "." + info->name();
}

template <typename Store>
std::unique_ptr<SecretStore> MakeStore();
template <>
std::unique_ptr<SecretStore> MakeStore<FakeSecretStore>() {
  return std::make_unique<FakeSecretStore>();
}
template <>
std::unique_ptr<SecretStore> MakeStore<LibsecretStore>() {
  return std::make_unique<LibsecretStore>();
}

template <typename Store>
class SecretStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::is_same_v<Store, LibsecretStore> && !HasPrivateKeyring()) {
      GTEST_SKIP() << "needs a private keyring: run under platform/secrets/tests/"
                      "with_private_keyring";
    }
    store_ = MakeStore<Store>();
    service_ = TestService();
  }

  std::unique_ptr<SecretStore> store_;
  std::string service_;
};

using Stores = testing::Types<FakeSecretStore, LibsecretStore>;
class StoreNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeSecretStore> ? "Fake" : "Libsecret";
  }
};
TYPED_TEST_SUITE(SecretStoreTest, Stores, StoreNames);

TYPED_TEST(SecretStoreTest, AbsentItemReadsAsEmptyAndPresentOneAsItsBytes) {
  auto& store = *this->store_;
  auto absent = store.Read(this->service_, "nobody");
  ASSERT_TRUE(absent.has_value()) << absent.error().message();
  EXPECT_FALSE(absent->has_value());

  // JSON text, and bytes that are not text at all (a NUL, a high byte, a line break).
  const std::string json = R"({"accessToken":"a\u00e9","expirationDate":787708800.5})";
  const std::string binary("\0\xff\n\x01z", 5);
  for (const auto& [account, data] :
       {std::pair<std::string, std::string>{"currentLoggedInUserAuth", json},
        {"contentKeyring.u1", binary},
        {"empty", ""}}) {
    ASSERT_TRUE(store.Write(this->service_, account, data).has_value()) << account;
    auto read = store.Read(this->service_, account);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    ASSERT_TRUE(read->has_value()) << account;
    EXPECT_EQ(**read, data) << account;
  }
  // Items are told apart by service as well as account.
  auto other_service = store.Read(this->service_ + ".other", "currentLoggedInUserAuth");
  ASSERT_TRUE(other_service.has_value());
  EXPECT_FALSE(other_service->has_value());
}

TYPED_TEST(SecretStoreTest, OverwriteReplacesAndDeleteRemoves) {
  auto& store = *this->store_;
  ASSERT_TRUE(store.Write(this->service_, "a", "first").has_value());
  ASSERT_TRUE(store.Write(this->service_, "b", "other").has_value());
  ASSERT_TRUE(store.Write(this->service_, "a", "second, and longer").has_value());
  EXPECT_EQ(store.Read(this->service_, "a").value(), "second, and longer");

  ASSERT_TRUE(store.Delete(this->service_, "a").has_value());
  EXPECT_FALSE(store.Read(this->service_, "a").value().has_value());
  EXPECT_EQ(store.Read(this->service_, "b").value(), "other");
  // Deleting what is not there is not an error.
  EXPECT_TRUE(store.Delete(this->service_, "a").has_value());
}

TEST(FakeSecretStoreTest, LockedStoreIsUnreadableAndKeepsItsItems) {
  FakeSecretStore store;
  ASSERT_TRUE(store.Write("s", "a", "kept").has_value());
  store.Lock();
  auto read = store.Read("s", "a");
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().Is(kUnreadable));
  EXPECT_TRUE(store.Write("s", "a", "lost").error().Is(kUnreadable));
  EXPECT_TRUE(store.Delete("s", "a").error().Is(kUnreadable));
  EXPECT_EQ(store.changes(), 1);
  store.Unlock();
  EXPECT_EQ(store.Read("s", "a").value(), "kept");
}

// --- The real Secret Service only. ---

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Calls the keyring over the session bus; fails the test on an error.
Variant CallKeyring(GDBusConnection* bus, const char* interface, const char* method,
                    GVariant* parameters, const char* path = "/org/freedesktop/secrets") {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method,
                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
  }
  return Variant(reply);
}

// Locks and unlocks the default collection the way a user does in the keyring manager.
class DefaultKeyring {
 public:
  DefaultKeyring() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    auto alias = CallKeyring(bus_, "org.freedesktop.Secret.Service", "ReadAlias",
                             g_variant_new("(s)", "default"));
    if (alias) {
      const char* path = nullptr;
      g_variant_get(alias.get(), "(&o)", &path);
      path_ = path;
    }
  }
  ~DefaultKeyring() {
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  void Lock() {
    const char* paths[] = {path_.c_str(), nullptr};
    CallKeyring(bus_, "org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", paths));
  }

  // Unlocks with the login password, without a prompt (gnome-keyring's own interface).
  void Unlock() {
    auto session = CallKeyring(bus_, "org.freedesktop.Secret.Service", "OpenSession",
                               g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!session) return;
    const char* session_path = nullptr;
    GVariant* output = nullptr;
    g_variant_get(session.get(), "(v&o)", &output, &session_path);
    g_variant_unref(output);
    const std::string password = std::getenv("DIRERI_TEST_KEYRING_PASSWORD");
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session_path, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
        "text/plain");
    CallKeyring(bus_, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path_.c_str(), secret));
    CallKeyring(bus_, "org.freedesktop.Secret.Session", "Close", nullptr, session_path);
  }

  const std::string& path() const { return path_; }

 private:
  GDBusConnection* bus_ = nullptr;
  std::string path_;
};

class LibsecretStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasPrivateKeyring()) {
      GTEST_SKIP() << "needs a private keyring: run under platform/secrets/tests/"
                      "with_private_keyring";
    }
  }
  LibsecretStore store_;
  std::string service_ = TestService();
};

TEST_F(LibsecretStoreTest, ItemIsAGenericPasswordThatSecretToolFinds) {
  const std::string json = R"({"id":"u1","username":"ada"})";
  ASSERT_TRUE(store_.Write(service_, "lastLoggedInUser", json).has_value());
  process::RunOptions options;
  options.argv = {"secret-tool", "lookup", "service", service_, "account", "lastLoggedInUser"};
  auto lookup = process::Run(base::Context(), options);
  ASSERT_TRUE(lookup.has_value()) << lookup.error().message();
  ASSERT_TRUE(lookup->Succeeded()) << lookup->status;
  EXPECT_EQ(lookup->output, json);
}

TEST_F(LibsecretStoreTest, LockedKeyringIsUnreadableAndASaveLeavesTheItemAsItWas) {
  DefaultKeyring keyring;
  ASSERT_FALSE(keyring.path().empty());
  ASSERT_TRUE(store_.Write(service_, "currentLoggedInUserAuth", "old tokens").has_value());

  keyring.Lock();
  auto read = store_.Read(service_, "currentLoggedInUserAuth");
  ASSERT_FALSE(read.has_value()) << "a locked item must not read as absent or present";
  EXPECT_TRUE(read.error().Is(kUnreadable)) << read.error().message();
  // A new item cannot go into the locked default keyring either, nor anywhere else.
  auto save_new = store_.Write(service_, "never-written", "x");
  ASSERT_FALSE(save_new.has_value());
  EXPECT_TRUE(save_new.error().Is(kUnreadable)) << save_new.error().message();
  auto save = store_.Write(service_, "currentLoggedInUserAuth", "new tokens");
  ASSERT_FALSE(save.has_value());
  EXPECT_TRUE(save.error().Is(kUnreadable));
  EXPECT_EQ(save.error().message().find("new tokens"), std::string::npos);
  auto erase = store_.Delete(service_, "currentLoggedInUserAuth");
  ASSERT_FALSE(erase.has_value());
  EXPECT_TRUE(erase.error().Is(kUnreadable));

  keyring.Unlock();
  EXPECT_EQ(store_.Read(service_, "currentLoggedInUserAuth").value(), "old tokens");
  EXPECT_FALSE(store_.Read(service_, "never-written").value().has_value());
}

// In a child process of this binary (so no connection is cached): a session bus address that
// leads nowhere.
TEST(LibsecretStoreNoBusTest, NoSecretServiceIsUnreadable) {
  if (std::getenv("DIRERI_TEST_NO_BUS_CHILD") != nullptr) {
    LibsecretStore store;
    auto read = store.Read("app.direri.test", "a");
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().Is(kUnreadable)) << read.error().message();
    for (const auto& result :
         {store.Write("app.direri.test", "a", "x"), store.Delete("app.direri.test", "a")}) {
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().Is(kUnreadable)) << result.error().message();
    }
    return;
  }
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  process::RunOptions options;
  options.argv = {"env",
                  "-u",
                  "DISPLAY",
                  "DIRERI_TEST_NO_BUS_CHILD=1",
                  "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/direri-test-bus",
                  self.string(),
                  "--gtest_filter=LibsecretStoreNoBusTest.*"};
  auto child = process::Run(base::Context(), options);
  ASSERT_TRUE(child.has_value()) << child.error().message();
  EXPECT_TRUE(child->Succeeded()) << child->output;
  EXPECT_NE(child->output.find("[  PASSED  ] 1 test"), std::string::npos) << child->output;
}

TEST(LibsecretStoreNamesTest, EmptyOrNulNamesAreRefusedBeforeAnyCall) {
  LibsecretStore store;
  EXPECT_FALSE(store.Read("", "a").has_value());
  EXPECT_FALSE(store.Write("s", "", "x").has_value());
  EXPECT_FALSE(store.Delete(std::string_view("s\0t", 3), "a").has_value());
}

}  // namespace
}  // namespace platform::secrets
