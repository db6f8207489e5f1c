#include "virir/internal/tokenhost/token_socket.h"

#include <fcntl.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tokenhost/token_socket.pb.h"
#include "virir/internal/threadrpc/client.h"
#include "virir/internal/threadrpc/protocol.h"
#include "virir/internal/tokenhost/content.h"
#include "virir/internal/tokenhost/tests/sealed_records.h"

extern char** environ;

namespace tokenhost {
namespace {

using namespace std::chrono_literals;
using namespace tokenhost::testing;

// Runs a program with its standard output on a pipe and gives what it wrote, read until every
// process holding the pipe has closed it (so a process the program leaves behind counts too).
std::string RunProgram(const std::vector<std::string>& args) {
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  EXPECT_EQ(spawned, 0);
  std::string output;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof(chunk))) > 0;) output.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return output;
}

class TokenSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An orphan must not be re-parented to this process (which would make it a descendant).
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0), 0);
    char folder[] = "/tmp/tokenhost-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/direri-token-h1.sock";
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(folder_);
  }

  void ServeKnownCallbacks(const base::Context& context = {}) {
    auto server = Serve(
        path_,
        [this](const base::Context&) -> base::Result<std::string> {
          ++current_calls_;
          return std::string("tok-123");
        },
        [this](const base::Context&,
               const threadcontent::OpenArgs& args) -> base::Result<threadcontent::OpenReply> {
          return threadcontent::Opened(keyring_, args.Kind, args.HistoryID, args.Values);
        },
        [this](const base::Context&,
               const threadcontent::SealArgs& args) -> base::Result<threadcontent::SealReply> {
          return threadcontent::Sealed(keyring_, args.Event);
        },
        context);
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
  }

  base::Result<std::string> CallHere(std::string_view method, std::string argument) {
    return threadrpc::Call(base::Context(), path_, method, std::move(argument), 30s, 30s);
  }

  const Keyring keyring_ = TestKeyring();
  std::string folder_;
  std::string path_;
  std::atomic<int> current_calls_{0};
  std::unique_ptr<threadrpc::Server> server_;
};

TEST_F(TokenSocketTest, AnswersItsDescendantsAndRefusesAnOrphanUnanswered) {
  ServeKnownCallbacks();
  // The command run by the thread's coding CLI...
  EXPECT_EQ(RunProgram({TOKEN_PEER, path_}), "token=tok-123\n");
  // ...and the command that command runs.
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "\"$0\" \"$1\"; exit $?", TOKEN_PEER, path_}),
            "token=tok-123\n");
  EXPECT_EQ(current_calls_, 2);
  // A process whose parent died no longer descends from the thread: its connection is closed
  // without an answer and without reaching the callback.
  EXPECT_EQ(RunProgram({TOKEN_PEER, path_, "--orphan"}),
            "error=ended:the connection ended before the reply came\n");
  EXPECT_EQ(current_calls_, 2);
}

TEST_F(TokenSocketTest, AllThreeCallbacksAreRequired) {
  auto server = Serve(
      path_, [](const base::Context&) -> base::Result<std::string> { return std::string("t"); },
      nullptr,
      [](const base::Context&, const threadcontent::SealArgs&)
          -> base::Result<threadcontent::SealReply> { return threadcontent::SealReply{}; });
  ASSERT_FALSE(server.has_value());
  EXPECT_EQ(server.error().message(), "current, open and seal callbacks are required");
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(TokenSocketTest, SocketIsPrivateAndStopRemovesIt) {
  const mode_t old_mask = ::umask(0);
  ServeKnownCallbacks();
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  server_->Stop();
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(TokenSocketTest, ServesTheThreeCalls) {
  ServeKnownCallbacks();
  auto token = CallHere(kTokenCurrent, v1::CurrentArgs().SerializeAsString());
  ASSERT_TRUE(token.has_value()) << token.error().message();
  v1::CurrentReply current;
  ASSERT_TRUE(current.ParseFromString(*token));
  EXPECT_EQ(current.token(), "tok-123");

  const auto event = UserMessage("hi");
  auto sealed = CallHere(kContentSeal,
                         threadcontent::Encode(threadcontent::SealArgs{event.SerializeAsString()}));
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  const std::string sealed_event = threadcontent::DecodeSealReply(*sealed)->Event;

  auto opened =
      CallHere(kContentOpen,
               threadcontent::Encode(threadcontent::OpenArgs{"channel-event", "", {sealed_event}}));
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  auto reply = threadcontent::DecodeOpenReply(*opened);
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->Values.size(), 1u);
  pubsub::v1::ChannelEvent back;
  ASSERT_TRUE(back.ParseFromString(reply->Values[0]));
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(back, event));

  // A callback's error reaches the caller word for word; the socket goes on.
  auto unknown =
      CallHere(kContentOpen, threadcontent::Encode(threadcontent::OpenArgs{"bogus", "", {"x"}}));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().Is(threadrpc::kRemoteError));
  EXPECT_EQ(unknown.error().message(), "unknown kind of sealed content \"bogus\"");
  auto missing = CallHere("Token.Refresh", "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "unknown method \"Token.Refresh\"");
  EXPECT_TRUE(CallHere(kTokenCurrent, "").has_value());
}

TEST_F(TokenSocketTest, EachCallEndsTenSecondsAfterItArrives) {
  // Ten times faster: the call's ten seconds take one real second, and half a real second may
  // pass between its arrival and the handler on a loaded machine.
  auto clock = std::make_shared<base::ScaledClock>(10.0);
  base::Clock::Duration left{};
  auto server = Serve(
      path_,
      [&](const base::Context& ctx) -> base::Result<std::string> {
        left = *ctx.deadline() - ctx.clock().Now();
        std::mutex mutex;
        std::condition_variable cv;
        std::unique_lock lock(mutex);
        ctx.Wait(cv, lock, [] { return false; });  // a credential request that never answers
        return std::unexpected(*ctx.Err());
      },
      [](const base::Context&, const threadcontent::OpenArgs&)
          -> base::Result<threadcontent::OpenReply> { return threadcontent::OpenReply{}; },
      [](const base::Context&, const threadcontent::SealArgs&)
          -> base::Result<threadcontent::SealReply> { return threadcontent::SealReply{}; },
      base::Context(clock));
  ASSERT_TRUE(server.has_value());
  auto token = CallHere(kTokenCurrent, "");
  ASSERT_FALSE(token.has_value());
  EXPECT_EQ(token.error().message(), "context deadline exceeded");
  EXPECT_LE(left, std::chrono::duration_cast<base::Clock::Duration>(10s));
  EXPECT_GT(left, std::chrono::duration_cast<base::Clock::Duration>(5s));
}

TEST_F(TokenSocketTest, SocketPathIsInThePrivateFolder) {
  ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  EXPECT_EQ(SocketPath("h1").value(), folder_ + "/direri/direri-token-h1.sock");
  auto refused = SocketPath("../h1");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "history id \"../h1\" cannot name a socket file");
}

}  // namespace
}  // namespace tokenhost
