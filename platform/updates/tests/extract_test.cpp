#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/posix/files.h"
#include "platform/updates/extract.h"
#include "platform/updates/tests/test_archives.h"
#include "testkit/temp_folder.h"

namespace platform::updates {
namespace {

namespace fs = std::filesystem;
using testing::Entry;
using testing::TarGz;

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    target_ = dir_ / "root" / "app";
    fs::create_directories(target_);
  }

  base::Result<void> Extract(const std::vector<Entry>& entries, ExtractLimits limits = {}) {
    const auto archive = dir_ / "update.tar.gz";
    EXPECT_TRUE(base::posix::ReplaceFile(archive, TarGz(entries)));
    return ExtractArchive(base::Context(), archive, target_, progress_, limits);
  }

  std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testkit::TempFolder folder_;
  fs::path dir_;
  fs::path target_;
  std::vector<double> seen_;
  std::function<void(double)> progress_ = [this](double p) { seen_.push_back(p); };
};

TEST_F(ExtractTest, UnpacksFilesFoldersAndInsideLinks) {
  ASSERT_TRUE(Extract({
      {.name = "./", .type = AE_IFDIR, .perm = 0755},
      {.name = "Direri", .contents = "#!/bin/sh\n", .perm = 04755},
      {.name = "lib/", .type = AE_IFDIR, .perm = 0755},
      {.name = "lib/libx.so.1", .contents = "elf"},
      {.name = "lib/libx.so", .type = AE_IFLNK, .link = "libx.so.1"},
      {.name = "lib/sub/up", .type = AE_IFLNK, .link = "../../Direri"},
  }));
  EXPECT_EQ(Read(target_ / "Direri"), "#!/bin/sh\n");
  EXPECT_EQ(Read(target_ / "lib/libx.so"), "elf");
  EXPECT_EQ(fs::read_symlink(target_ / "lib/sub/up"), "../../Direri");
  struct stat info {};
  ASSERT_EQ(::stat((target_ / "Direri").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);  // set-user-id dropped
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.front(), 0.0);
  EXPECT_EQ(seen_.back(), 1.0);
}

TEST_F(ExtractTest, RefusesEntriesThatReachOutsideTheFolder) {
  struct Case {
    std::vector<Entry> entries;
    std::string error;
    fs::path must_not_exist;
  };
  const std::vector<Case> cases = {
      {{{.name = "/tmp/absolute-evil", .contents = "x"}}, "absolute path", "/tmp/absolute-evil"},
      {{{.name = "../evil", .contents = "x"}}, "climbs out of the folder", dir_ / "root/evil"},
      {{{.name = "a/../../evil", .contents = "x"}}, "climbs out of the folder", dir_ / "root/evil"},
      {{{.name = "out", .type = AE_IFLNK, .link = "/etc"}}, "link leaves the folder", {}},
      {{{.name = "out", .type = AE_IFLNK, .link = "../root"}}, "link leaves the folder", {}},
      {{{.name = "a/b", .type = AE_IFLNK, .link = "../../x"}}, "link leaves the folder", {}},
      {{{.name = "me", .type = AE_IFLNK, .link = "."},
        {.name = "up", .type = AE_IFLNK, .link = "me/.."}},
       "link leaves the folder",
       {}},
      {{{.name = "hard", .link = "/etc/passwd"}}, "hard links are not allowed", {}},
      {{{.name = "pipe", .type = AE_IFIFO}}, "not a file, folder or link", {}},
      {{{.name = "dev", .type = AE_IFCHR}}, "not a file, folder or link", {}},
      // A link inside, then a write through it: the library refuses to follow it.
      {{{.name = "lib", .type = AE_IFLNK, .link = "."}, {.name = "lib/x", .contents = "x"}},
       "lib/x",
       {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(target_);
    fs::create_directories(target_);
    auto result = Extract(c.entries);
    ASSERT_FALSE(result) << c.error;
    EXPECT_TRUE(result.error().Is(kBadArchive)) << result.error().message();
    EXPECT_NE(result.error().message().find(c.error), std::string::npos)
        << result.error().message();
    if (!c.must_not_exist.empty()) EXPECT_FALSE(fs::exists(c.must_not_exist));
  }
}

TEST_F(ExtractTest, CapsUnpackedSizeAndEntryCount) {
  auto big = Extract({{.name = "a", .contents = std::string(600, 'a')},
                      {.name = "b", .contents = std::string(600, 'b')}},
                     {.max_bytes = 1000});
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().message().find("larger than 1000 bytes unpacked"), std::string::npos);
  auto many = Extract({{.name = "a"}, {.name = "b"}, {.name = "c"}}, {.max_entries = 2});
  ASSERT_FALSE(many);
  EXPECT_NE(many.error().message().find("more than 2 entries"), std::string::npos);
}

TEST_F(ExtractTest, RefusesWhatIsNotAnArchive) {
  const auto junk = dir_ / "junk";
  ASSERT_TRUE(base::posix::ReplaceFile(junk, std::string(3000, 'z')));
  auto result = ExtractArchive(base::Context(), junk, target_, nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(kBadArchive));
}

}  // namespace
}  // namespace platform::updates
