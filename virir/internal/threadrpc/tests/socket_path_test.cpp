#include "virir/internal/threadrpc/socket_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/go_format.h"

namespace threadrpc {
namespace {

TEST(SocketPathTest, HistoryIdsThatMayNameAFile) {
  for (const std::string& id :
       std::vector<std::string>{"h1", "01HZX3J5Q8W6K7M9N0P1R2S3T4", "a.b_c-D",
                                "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f", std::string(64, 'x')}) {
    EXPECT_TRUE(CheckHistoryId(id).has_value()) << id;
  }
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "../x", "a/b", "a b", std::string("a\0b", 3), "é",
                                std::string(65, 'x')}) {
    auto checked = CheckHistoryId(id);
    ASSERT_FALSE(checked.has_value()) << id;
    EXPECT_EQ(checked.error().message(),
              "history id " + base::Quote(id) + " cannot name a socket file");
  }
}

TEST(SocketPathTest, JoinsTheFolderAndTheNameWithOneSeparator) {
  EXPECT_EQ(SocketPathIn("/run/user/1000/direri", kTokenKind, "h1").value(),
            "/run/user/1000/direri/direri-token-h1.sock");
  EXPECT_EQ(SocketPathIn("/run/user/1000/direri/", kArtifactsKind, "h1").value(),
            "/run/user/1000/direri/direri-artifacts-h1.sock");
  auto refused = SocketPathIn("/tmp", kTokenKind, "../../etc/x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "history id \"../../etc/x\" cannot name a socket file");
}

TEST(SocketPathTest, TooLongForASocketAddressIsAnErrorNotACut) {
  const std::string folder = "/" + std::string(80, 'f');
  ASSERT_TRUE(SocketPathIn(folder, kTokenKind, "h1").has_value());  // 102 bytes
  auto refused = SocketPathIn(folder, kTokenKind, std::string(20, 'h'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "socket path \"" + folder + "/direri-token-" +
                                           std::string(20, 'h') +
                                           ".sock\" is 120 bytes long; a Unix socket path "
                                           "holds at most 107");
  EXPECT_TRUE(CheckSocketPath(std::string(107, 'p')).has_value());
  EXPECT_FALSE(CheckSocketPath(std::string(108, 'p')).has_value());
  EXPECT_EQ(CheckSocketPath("").error().message(), "socket path is empty");
}

TEST(SocketPathTest, LivesInThePrivateFolder) {
  char folder[] = "/tmp/threadrpc-runtime-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  auto path = SocketPath(kTokenKind, "h1");
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_EQ(*path, std::string(folder) + "/direri/direri-token-h1.sock");
  struct stat st {};
  ASSERT_EQ(::stat((std::string(folder) + "/direri").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace threadrpc
