#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "base/posix/io.h"
#include "base/posix/removed_at_exit.h"
#include "base/posix/unique_fd.h"

namespace base::posix {
namespace {

namespace fs = std::filesystem;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The names in `folder`, so that a test sees any temporary file left behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder for one test, removed afterwards.
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/posix-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
};

TEST(ErrnoError, SpellsTheSystemTextInLowerCase) {
  const struct {
    int error;
    std::string text;
  } cases[] = {
      {ENOENT, "no such file or directory"},
      {EPIPE, "broken pipe"},
      {EBADF, "bad file descriptor"},
      {EISDIR, "is a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrnoText(c.error), c.text);
  EXPECT_EQ(ErrnoError("open", "/run/a b.json", ENOENT).message(),
            "open /run/a b.json: no such file or directory");
}

TEST(UniqueFd, ClosesWhatItOwnsAndNothingElse) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  {
    UniqueFd read_end(fds[0]);
    UniqueFd moved(std::move(read_end));
    EXPECT_FALSE(read_end.valid());
    EXPECT_TRUE(IsOpen(fds[0]));
    UniqueFd write_end(fds[1]);
    EXPECT_EQ(write_end.Release(), fds[1]);
    EXPECT_FALSE(write_end.valid());
  }
  EXPECT_FALSE(IsOpen(fds[0]));
  EXPECT_TRUE(IsOpen(fds[1]));

  UniqueFd owned(fds[1]);
  EXPECT_EQ(owned.Close(), 0);
  EXPECT_FALSE(owned.valid());
  EXPECT_FALSE(IsOpen(fds[1]));
  EXPECT_EQ(owned.Close(), 0);  // nothing held: nothing to fail

  // Close reports what close(2) says; this descriptor was closed behind the owner's back.
  UniqueFd stale(fds[1]);
  EXPECT_EQ(stale.Close(), EBADF);
}

TEST(WriteAll, WritesEverythingThroughAFullPipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  // Well over a pipe's buffer, on a non-blocking end: short writes and waits for room.
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  std::string got;
  std::thread reader([&] {
    ::fcntl(read_end.get(), F_SETFL, 0);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(read_end.get(), buffer, sizeof buffer)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(WriteAll(write_end.get(), bytes), 0);
  write_end.Reset();
  reader.join();
  EXPECT_EQ(got, bytes);
}

TEST(WriteAll, GivesTheErrnoOfAFailedWrite) {
  // A socket whose peer went away fails with EPIPE instead of raising SIGPIPE (which would end
  // this test).
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd mine(pair[0]);
  UniqueFd(pair[1]).Reset();
  EXPECT_EQ(WriteAll(mine.get(), "to nobody"), EPIPE);

  EXPECT_EQ(WriteAll(-1, "x"), EBADF);
  EXPECT_EQ(WriteAll(-1, ""), 0);  // nothing to write: no call made
}

TEST_F(PosixFiles, ReadFileReadsWholeRegularFilesUpToTheCap) {
  const fs::path path = root_ / "a.txt";
  std::ofstream(path, std::ios::binary) << std::string(70000, 'x') << "end";
  EXPECT_EQ(ReadFile(path).value(), std::string(70000, 'x') + "end");
  EXPECT_EQ(ReadFile(path, 70003).value().size(), 70003u);
  EXPECT_EQ(ReadFile(path, 70002).error().message(),
            "read " + path.string() + ": file is larger than 70002 bytes");
  std::ofstream(root_ / "empty", std::ios::binary).flush();
  EXPECT_EQ(ReadFile(root_ / "empty", 0).value(), "");

  const fs::path missing = root_ / "missing";
  EXPECT_EQ(ReadFile(missing).error().message(),
            "open " + missing.string() + ": no such file or directory");
  EXPECT_EQ(ReadFile(root_).error().message(), "read " + root_.string() + ": is a directory");
  // A FIFO without a writer would block a reader for ever; it is refused at once.
  const fs::path fifo = root_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(fifo).error().message(), "read " + fifo.string() + ": not a regular file");
}

TEST_F(PosixFiles, ReplaceFileKeepsTheModeOfTheFileItReplaces) {
  const fs::path path = root_ / "settings.json";
  std::ofstream(path) << "old content that is longer than the new one";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFile(path, "new").has_value());
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(Names(root_), std::vector<std::string>{"settings.json"});
}

TEST_F(PosixFiles, ReplaceFileGivesANewFileExactlyTheModeAsked) {
  const mode_t old_mask = ::umask(077);
  const auto made = ReplaceFile(root_ / "shared.json", "{}", 0644);
  const auto private_file = ReplaceFile(root_ / "private.json", "{}");
  ::umask(old_mask);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  ASSERT_TRUE(private_file.has_value()) << private_file.error().message();
  EXPECT_EQ(ModeOf(root_ / "shared.json"), 0644u);
  EXPECT_EQ(ModeOf(root_ / "private.json"), 0600u);
}

TEST_F(PosixFiles, ReplaceFileReplacesALinkWithoutWritingThroughIt) {
  const fs::path target = root_ / "target";
  std::ofstream(target) << "kept";
  const fs::path link = root_ / "link";
  fs::create_symlink(target, link);
  ASSERT_TRUE(ReplaceFile(link, "new").has_value());
  EXPECT_EQ(Contents(target), "kept");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(Contents(link), "new");
}

TEST_F(PosixFiles, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path path = root_ / "data.bin";
  std::ofstream(path) << "old";

  // A file size limit makes the write fail part-way (EFBIG) even for root.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = ReplaceFile(path, std::string(5000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "write " + path.string() + ": file too large");
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(Names(root_), std::vector<std::string>{"data.bin"});

  const fs::path nowhere = root_ / "missing" / "data.bin";
  EXPECT_EQ(ReplaceFile(nowhere, "x").error().message(),
            "open " + nowhere.string() + ": no such file or directory");
}

TEST_F(PosixFiles, CreateUniqueFileNeverReusesAName) {
  const mode_t old_mask = ::umask(077);
  auto first = CreateUniqueFile(root_, "hand-over-", ".json", 0640);
  ::umask(old_mask);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  auto second = CreateUniqueFile(root_, "hand-over-", ".json");
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_NE(first->path, second->path);
  EXPECT_EQ(first->path.parent_path(), root_);
  EXPECT_TRUE(first->path.filename().string().starts_with("hand-over-"));
  EXPECT_EQ(first->path.extension(), ".json");
  EXPECT_EQ(ModeOf(first->path), 0640u);
  EXPECT_EQ(ModeOf(second->path), 0600u);
  EXPECT_EQ(WriteAll(first->fd.get(), "x"), 0);
  EXPECT_EQ(CreateUniqueFile(root_ / "missing", "a", "").error().message().substr(0, 5), "open ");
}

// A file in charge goes with its owner, or on the process's way out, a single time: a file
// made again at the same path afterwards is not removed by the owner that has gone.
TEST_F(PosixFiles, AFileRemovedAtExitGoesOnceWithItsOwnerOrOnTheWayOut) {
  const fs::path first = root_ / "first.json";
  const fs::path second = root_ / "second.json";
  std::ofstream(first) << "secret";
  std::ofstream(second) << "secret";
  {
    FileRemovedAtExit owner(first);
    const FileRemovedAtExit moved = std::move(owner);
    EXPECT_TRUE(fs::exists(first));
  }
  EXPECT_FALSE(fs::exists(first));

  {
    FileRemovedAtExit owner(second);
    RemoveFilesAtExit();
    EXPECT_FALSE(fs::exists(second));
    std::ofstream(second) << "a later file";
  }
  EXPECT_EQ(Contents(second), "a later file");
}

}  // namespace
}  // namespace base::posix
