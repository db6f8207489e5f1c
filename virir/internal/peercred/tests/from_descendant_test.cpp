#include "virir/internal/peercred/from_descendant.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/posix/unique_fd.h"

namespace peercred {
namespace {

using base::posix::UniqueFd;

TEST(ParentFromStatTest, ReadsTheFieldAfterTheCommandName) {
  struct Case {
    std::string stat;
    std::optional<pid_t> parent;
  } cases[] = {
      {"1234 (bash) S 77 1234 1234 34816 0", 77},
      {"1234 (a b) c) R 9 1 1", 9},    // spaces and ')' in the command name
      {"1234 (x) 1 2) S 42 0 0", 42},  // a fake ppid inside the name is skipped
      {"1 (init) S 0 1 1", 0},
      {"1234 (sh) S 77", 77},  // the record may end after the field
      {"1234 (sh) S 77\n", 77},
      {"1234 (sh) S 77x", std::nullopt},
      {"1234 (sh) S -1 1", std::nullopt},
      {"1234 (sh) S 99999999999 1", std::nullopt},
      {"1234 (sh) S x 1", std::nullopt},
      {"1234 (sh) S", std::nullopt},
      {"1234 (sh)", std::nullopt},
      {"1234 sh S 7 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParentFromStat(c.stat), c.parent) << c.stat;
  }
}

TEST(FromDescendantTest, ThisProcessIsItsOwnDescendant) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const UniqueFd mine(pair[0]);
  const UniqueFd peer(pair[1]);
  EXPECT_TRUE(FromDescendant(mine.get()));
  // The descriptor stays open and usable.
  EXPECT_EQ(::write(mine.get(), "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(::read(peer.get(), &byte, 1), 1);
}

TEST(FromDescendantTest, RefusesWhatIsNotAUnixStreamConnection) {
  EXPECT_FALSE(FromDescendant(-1));

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const UniqueFd pipe_read(pipe_fds[0]);
  const UniqueFd pipe_write(pipe_fds[1]);
  EXPECT_FALSE(FromDescendant(pipe_read.get()));

  int datagrams[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  const UniqueFd datagram(datagrams[0]);
  const UniqueFd datagram_peer(datagrams[1]);
  EXPECT_FALSE(FromDescendant(datagram.get()));

  // A TCP connection on loopback, even from this very process.
  const UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(listener.valid());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t size = sizeof(address);
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  const UniqueFd client(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const UniqueFd accepted(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(accepted.valid());
  EXPECT_FALSE(FromDescendant(accepted.get()));
}

// A listening socket in a fresh folder, and the connections forked processes make to it.
class ForkedPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphans must not come back to us: were this process a subreaper, a grandchild whose
    // parent died would be re-parented here and would pass.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0), 0);
    char folder[] = "/tmp/peercred-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    address_.sun_family = AF_UNIX;
    const std::string path = folder_ + "/s";
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    listener_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener_.valid());
    ASSERT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address_), sizeof(address_)), 0);
    ASSERT_EQ(::listen(listener_.get(), 4), 0);
  }
  void TearDown() override {
    listener_.Reset();
    std::filesystem::remove_all(folder_);
  }

  // Connects from a forked child, or from the child of a forked child (`orphan`: after that
  // child has exited), and reports what the peer check (with `read_stat`) says of the accepted
  // connection. With `gone`, the child exits right after connecting and is reaped before the
  // check.
  bool CheckForkedPeer(bool orphan, const StatReader& read_stat = nullptr, bool gone = false) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (orphan) {
        const pid_t parent = ::getpid();
        if (::fork() != 0) ::_exit(0);
        while (::getppid() == parent) ::usleep(1000);
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) != 0) {
        ::_exit(1);
      }
      if (gone) ::_exit(0);
      char byte;
      (void)::read(fd, &byte, 1);  // until the test closes its end
      ::_exit(0);
    }
    int status = 0;
    if (gone) ::waitpid(child, &status, 0);
    UniqueFd accepted(::accept(listener_.get(), nullptr, nullptr));
    const bool passed =
        read_stat ? FromDescendant(accepted.get(), read_stat) : FromDescendant(accepted.get());
    accepted.Reset();  // the child reads until the connection closes
    if (!gone) ::waitpid(child, &status, 0);
    return passed;
  }

  std::string folder_;
  sockaddr_un address_{};
  UniqueFd listener_;
};

TEST_F(ForkedPeerTest, ChildPassesAndOrphanIsRefused) {
  EXPECT_TRUE(CheckForkedPeer(/*orphan=*/false));
  EXPECT_FALSE(CheckForkedPeer(/*orphan=*/true));
}

// The check fails closed: a peer whose process record cannot be read is refused.
TEST_F(ForkedPeerTest, APeerWhoseRecordCannotBeReadIsRefused) {
  const struct {
    const char* name;
    StatReader read_stat;
    bool passes;
  } cases[] = {
      {"the real records",
       [](pid_t pid) -> std::optional<std::string> {
         std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
         std::string record;
         std::getline(in, record);
         return record;
       },
       true},
      {"unreadable", [](pid_t) -> std::optional<std::string> { return std::nullopt; }, false},
      {"malformed", [](pid_t) -> std::optional<std::string> { return "1234 (sh) S"; }, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckForkedPeer(false, c.read_stat), c.passes) << c.name;
}

// A descendant that connects and is gone, reaped, before the check has no record left: refused.
TEST_F(ForkedPeerTest, APeerThatIsGoneBeforeTheCheckIsRefused) {
  EXPECT_FALSE(CheckForkedPeer(/*orphan=*/false, nullptr, /*gone=*/true));
}

}  // namespace
}  // namespace peercred
