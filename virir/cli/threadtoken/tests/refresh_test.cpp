#include "virir/cli/threadtoken/refresh.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "virir/internal/threadrpc/server.h"
#include "virir/internal/tokenhost/token_socket.h"

namespace threadtoken {
namespace {

// A coding thread's token socket that answers Token.Current with `answer`.
class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/threadtoken-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/direri-token-h1.sock";
    ::setenv("ACCESS_TOKEN", "inherited", 1);
    ::unsetenv("DIRERI_TOKEN_SOCKET");
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(folder_);
  }

  void Serve(base::Result<std::string> answer) {
    auto server = tokenhost::Serve(
        path_, [answer](const base::Context&) { return answer; },
        [](const base::Context&, const threadcontent::OpenArgs&)
            -> base::Result<threadcontent::OpenReply> { return threadcontent::OpenReply{}; },
        [](const base::Context&, const threadcontent::SealArgs&)
            -> base::Result<threadcontent::SealReply> { return threadcontent::SealReply{}; });
    ASSERT_TRUE(server.has_value());
    server_ = std::move(*server);
    ::setenv("DIRERI_TOKEN_SOCKET", path_.c_str(), 1);
  }

  std::vector<std::string> RefreshAndWarnings() {
    std::vector<std::string> lines;
    Refresh(base::Context(), [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
  }

  std::string folder_;
  std::string path_;
  std::unique_ptr<threadrpc::Server> server_;
};

TEST_F(RefreshTest, OutsideAThreadNothingHappens) {
  EXPECT_TRUE(RefreshAndWarnings().empty());
  EXPECT_STREQ(std::getenv("ACCESS_TOKEN"), "inherited");
}

TEST_F(RefreshTest, TakesTheThreadsTokenAsItIs) {
  Serve(std::string("fresh token "));
  EXPECT_TRUE(RefreshAndWarnings().empty());
  EXPECT_STREQ(std::getenv("ACCESS_TOKEN"), "fresh token ");
}

TEST_F(RefreshTest, KeepsTheInheritedTokenAndWarnsWhenTheThreadHasNone) {
  struct Case {
    const char* name;
    base::Result<std::string> answer;
    std::string warning;
  } cases[] = {
      {"blank token", std::string("   "),
       "Using the access token this thread started with: the coding thread has no access "
       "token\n"},
      {"refused by the desktop app", base::Fail("timed out waiting for the direri Mac app"),
       "Using the access token this thread started with: the coding thread has no access "
       "token: timed out waiting for the direri Mac app\n"},
  };
  for (Case& c : cases) {
    Serve(c.answer);
    EXPECT_EQ(RefreshAndWarnings(), std::vector<std::string>{c.warning}) << c.name;
    EXPECT_STREQ(std::getenv("ACCESS_TOKEN"), "inherited") << c.name;
    server_.reset();
  }
}

TEST_F(RefreshTest, AThreadThatIsGoneIsReportedAsNotAnswering) {
  ::setenv("DIRERI_TOKEN_SOCKET", path_.c_str(), 1);
  EXPECT_EQ(RefreshAndWarnings(),
            std::vector<std::string>{"Using the access token this thread started with: the "
                                     "coding thread doesn't answer: connect to " +
                                     path_ + ": No such file or directory\n"});
  EXPECT_STREQ(std::getenv("ACCESS_TOKEN"), "inherited");
}

}  // namespace
}  // namespace threadtoken
