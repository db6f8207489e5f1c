#include "platform/defaults/defaults_store.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/script_dir.h"

namespace platform::defaults {
namespace {

class DefaultsStoreTest : public testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "preferences.json"; }
  std::unique_ptr<DefaultsStore> Open() {
    auto store = DefaultsStore::Open(file());
    EXPECT_TRUE(store.has_value()) << store.error().message();
    return store ? std::move(*store) : nullptr;
  }

  testkit::ScriptDir dir_;
};

TEST_F(DefaultsStoreTest, ValuesKeepTheirTypesAcrossAReload) {
  const nlohmann::json values = {
      {"code.codex.networkAccess", false},
      {"voicePlaybackRate", 1.0},  // a double that looks whole stays a double
      {"windowBackgroundBlurRadius", 12},
      {"big", 9007199254740993LL},  // beyond a double's exact integers
      {"voiceInputLocale", "fr-FR"},
      {"code.hiddenEngines", {"codex", "pi"}},
      {"appPreferences", {{"enableDashboardShortcut", true}, {"name", "\u00e9\u6f22"}}},
      {"empty", ""},
  };
  {
    auto store = Open();
    EXPECT_FALSE(store->set_aside().has_value());
    for (const auto& [key, value] : values.items()) ASSERT_TRUE(store->Set(key, value).has_value());
  }
  auto store = Open();
  for (const auto& [key, value] : values.items()) {
    auto read = store->Get(key);
    ASSERT_TRUE(read.has_value()) << key;
    EXPECT_EQ(*read, value) << key;
    // Signed or unsigned is the library's choice for whole numbers; float stays float.
    EXPECT_EQ(read->is_number_float(), value.is_number_float()) << key;
    EXPECT_EQ(read->is_number_integer(), value.is_number_integer()) << key;
    EXPECT_EQ(read->is_boolean(), value.is_boolean()) << key;
  }
  EXPECT_EQ(store->GetBool("code.codex.networkAccess"), false);
  EXPECT_EQ(store->GetString("voiceInputLocale"), "fr-FR");
  // Typed reads of another type read as absent.
  EXPECT_FALSE(store->GetBool("voiceInputLocale").has_value());
  EXPECT_FALSE(store->GetString("code.codex.networkAccess").has_value());
  EXPECT_FALSE(store->Get("missing").has_value());

  ASSERT_TRUE(store->Remove("voiceInputLocale").has_value());
  ASSERT_TRUE(store->Remove("never there").has_value());
  EXPECT_FALSE(Open()->Get("voiceInputLocale").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DefaultsStoreTest, AFailedWriteLeavesFileAndMemoryAsTheyWere) {
  auto store = Open();
  ASSERT_TRUE(store->Set("kept", "old").has_value());
  const auto before = dir_.Read("preferences.json");

  // The file system refuses the write (here: a file size limit below the new file's size).
  struct sigaction ignore {
  }, previous_action{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous_action);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = before.size() + 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto changed = store->Set("kept", std::string(4096, 'x'));
  auto added = store->Set("added", std::string(4096, 'y'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::sigaction(SIGXFSZ, &previous_action, nullptr);

  ASSERT_FALSE(changed.has_value());
  EXPECT_NE(changed.error().message().find("could not save preferences"), std::string::npos)
      << changed.error().message();
  ASSERT_FALSE(added.has_value());
  EXPECT_FALSE(store->Get("added").has_value());
  EXPECT_EQ(store->GetString("kept"), "old");
  EXPECT_EQ(dir_.Read("preferences.json"), before);
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(DefaultsStoreTest, AValueThatCannotBeWrittenIsRefusedAndNotKept) {
  auto store = Open();
  ASSERT_TRUE(store->Set("name", "ada").has_value());
  auto bad = store->Set("name", "not UTF-8 \xff");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(store->GetString("name"), "ada");
  EXPECT_EQ(Open()->GetString("name"), "ada");
}

TEST_F(DefaultsStoreTest, DamagedFilesAreSetAsideNeverOverwritten) {
  const std::string damaged[] = {
      R"({"appPreferences": {"enableDashboardShortcut": tr)",  // cut short
      "[1, 2]",                                                // not an object
      std::string(200, '[') + std::string(200, ']'),           // nested too deep
  };
  std::vector<std::filesystem::path> seen;
  for (const auto& text : damaged) {
    dir_.Write("preferences.json", text);
    auto store = Open();
    ASSERT_TRUE(store->set_aside().has_value()) << text;
    EXPECT_EQ(dir_.Read(store->set_aside()->filename().string()), text);
    EXPECT_FALSE(store->Get("appPreferences").has_value());
    EXPECT_FALSE(std::filesystem::exists(file()));
    seen.push_back(*store->set_aside());
    ASSERT_TRUE(store->Set("fresh", true).has_value());
  }
  EXPECT_EQ(seen, (std::vector<std::filesystem::path>{dir_.path() / "preferences.json.corrupt",
                                                      dir_.path() / "preferences.json.corrupt.1",
                                                      dir_.path() / "preferences.json.corrupt.2"}));
  EXPECT_EQ(Open()->GetBool("fresh"), true);
}

TEST_F(DefaultsStoreTest, AFileThatCannotBeReadFailsAndIsLeftAlone) {
  std::filesystem::create_directory(file());
  auto store = DefaultsStore::Open(file());
  ASSERT_FALSE(store.has_value());
  EXPECT_NE(store.error().message().find("could not read preferences"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(file()));

  std::filesystem::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_FALSE(DefaultsStore::Open(file()).has_value());  // refused without blocking on it
  EXPECT_TRUE(std::filesystem::is_fifo(file()));
}

TEST(DefaultsStoreMemoryTest, WithoutAFileValuesLiveInMemory) {
  DefaultsStore store;
  ASSERT_TRUE(store.Set("a", 1).has_value());
  EXPECT_EQ(store.Get("a"), nlohmann::json(1));
  EXPECT_FALSE(store.set_aside().has_value());
}

}  // namespace
}  // namespace platform::defaults
