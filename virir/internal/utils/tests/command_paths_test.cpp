#include "virir/internal/utils/command_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace utils {
namespace {

namespace fs = std::filesystem;

class PiLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "zeru-pi-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string MakeFile(const std::string& relative, const std::string& text = "") {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0700);
    return path.string();
  }

  fs::path root_;
};

TEST_F(PiLookupTest, VersionFoldersAreTriedByNameFromTheLast) {
  // "v9" sorts after "v22" and "v10": it is tried first although older; it has no pi.
  MakeFile("nvm/v10.1.0/bin/pi");
  const std::string expected = MakeFile("nvm/v22.3.0/bin/pi");
  fs::create_directories(root_ / "nvm/v9.0.0/bin");
  PiLookup lookup;
  lookup.shells = {};
  lookup.version_folders = {(root_ / "nvm").string()};
  EXPECT_EQ(FindPiCmdPath(base::Context(), lookup), expected);

  // A later folder list is only reached when the earlier ones hold none.
  const std::string cellar = MakeFile("cellar/1.0/bin/pi");
  lookup.version_folders = {(root_ / "missing").string(), (root_ / "empty").string(),
                            (root_ / "cellar").string()};
  fs::create_directories(root_ / "empty");
  EXPECT_EQ(FindPiCmdPath(base::Context(), lookup), cellar);
}

TEST_F(PiLookupTest, ShellsThenFixedPathsThenVersionFolders) {
  const std::string fixed = MakeFile("local/bin/pi");
  const std::string versioned = MakeFile("nvm/v1/bin/pi");
  // A login shell that prints a path with white space around it.
  const std::string shell = MakeFile("fake-shell", "#!/bin/sh\nprintf '  /opt/shell/pi \\n'\n");
  const std::string failing = MakeFile("failing-shell", "#!/bin/sh\necho /nope; exit 1\n");

  PiLookup lookup;
  lookup.shells = {"/nonexistent/zsh", failing, shell};
  lookup.fixed_paths = {(root_ / "absent/pi").string(), fixed};
  lookup.version_folders = {(root_ / "nvm").string()};
  EXPECT_EQ(FindPiCmdPath(base::Context(), lookup), "/opt/shell/pi");
  lookup.shells = {failing};
  EXPECT_EQ(FindPiCmdPath(base::Context(), lookup), fixed);
  lookup.fixed_paths = {(root_ / "absent/pi").string()};
  EXPECT_EQ(FindPiCmdPath(base::Context(), lookup), versioned);
  lookup.version_folders = {(root_ / "absent").string()};
  EXPECT_EQ(FindPiCmdPath(base::Context(), lookup), "");
}

TEST_F(PiLookupTest, ShellLookupsDoNotSeeTheAccessToken) {
  const std::string shell =
      MakeFile("env-shell", "#!/bin/sh\necho \"${ACCESS_TOKEN:-none}${OPENAI_API_KEY:-none}\"\n");
  ::setenv("ACCESS_TOKEN", "secret", 1);
  ::setenv("OPENAI_API_KEY", "key", 1);
  EXPECT_EQ(ShellLookup(base::Context(), shell, "-lc", "which pi"), "nonenone");
}

TEST(CommandPathsTest, LookupsAreKeptForTheProcess) {
  const std::string go = GetGoCmdPath();
  EXPECT_EQ(GetGoCmdPath(), go);
  const std::string pi = GetPiCmdPath();
  EXPECT_EQ(GetPiCmdPath(), pi);
}

}  // namespace
}  // namespace utils
