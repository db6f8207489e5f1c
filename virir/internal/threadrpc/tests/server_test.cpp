#include "virir/internal/threadrpc/server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/posix/unique_fd.h"
#include "virir/internal/threadrpc/client.h"
#include "virir/internal/threadrpc/protocol.h"
#include "virir/internal/threadrpc/socket_server.h"

namespace threadrpc {
namespace {

using base::posix::UniqueFd;

using namespace std::chrono_literals;

constexpr auto kLong = std::chrono::seconds(30);

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/threadrpc-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/direri-test-h1.sock";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // An echo server with a failing method.
  std::unique_ptr<Server> EchoServer() {
    Server::Handlers handlers;
    handlers["Echo.Say"] = [](const base::Context&,
                              std::string argument) -> base::Result<std::string> {
      return "echo:" + argument;
    };
    handlers["Echo.Fail"] = [](const base::Context&,
                               std::string argument) -> base::Result<std::string> {
      return base::Fail("it failed: " + argument);
    };
    auto server = Server::Serve(path_, std::move(handlers));
    EXPECT_TRUE(server.has_value()) << server.error().message();
    return server ? std::move(*server) : nullptr;
  }

  base::Result<std::string> CallPath(std::string_view method, std::string argument) {
    return Call(base::Context(), path_, method, std::move(argument), kLong, kLong);
  }

  // A raw connection for tests that speak the frames themselves.
  UniqueFd Connect() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    return fd;
  }

  static void Send(int fd, const std::string& method, std::uint64_t seq, std::string argument = {},
                   std::uint32_t version = kVersion) {
    v1::Request request;
    request.set_version(version);
    request.set_method(method);
    request.set_seq(seq);
    request.set_argument(std::move(argument));
    const std::string frame = EncodeFrame(request.SerializeAsString());
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
  }

  // The next reply, or nothing when the connection ended.
  static std::optional<v1::Reply> Receive(int fd, FrameBuffer& frames) {
    char chunk[4096];
    for (;;) {
      auto next = frames.Next();
      if (next && next->has_value()) {
        v1::Reply reply;
        EXPECT_TRUE(reply.ParseFromString(**next));
        return reply;
      }
      const ssize_t n = ::read(fd, chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      frames.Append(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
  }

  std::string folder_;
  std::string path_;
};

TEST_F(ServerTest, AnswersCallsAndPassesErrorTextsWordForWord) {
  auto server = EchoServer();
  ASSERT_TRUE(server);
  EXPECT_EQ(CallPath("Echo.Say", "hi").value(), "echo:hi");

  auto failed = CallPath("Echo.Fail", "badly \xff");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Is(kRemoteError));
  EXPECT_EQ(failed.error().message(), "it failed: badly \xff");

  auto unknown = CallPath("Echo.Shout", "");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().Is(kProtocolError));
  EXPECT_EQ(unknown.error().message(), "unknown method \"Echo.Shout\"");
}

TEST_F(ServerTest, SocketFileIsPrivateWhateverTheUmaskAndAStaleFileIsReplaced) {
  { std::ofstream(path_) << "left by an earlier thread"; }
  const mode_t old_mask = ::umask(0);
  auto server = EchoServer();
  ::umask(old_mask);
  ASSERT_TRUE(server);
  struct stat st {};
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(CallPath("Echo.Say", "x").value(), "echo:x");
}

TEST_F(ServerTest, ProtocolErrorsKeepTheConnectionUsable) {
  auto server = EchoServer();
  ASSERT_TRUE(server);
  UniqueFd fd = Connect();
  FrameBuffer frames;

  Send(fd.get(), "Echo.Nope", 1);
  auto reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->protocol_error());
  EXPECT_EQ(reply->error(), "unknown method \"Echo.Nope\"");
  EXPECT_EQ(reply->seq(), 1u);

  Send(fd.get(), "Echo.Say", 2, "", /*version=*/7);
  reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->error(), "unsupported protocol version 7 (this socket speaks version 1)");

  const std::string garbage = EncodeFrame("\xff\xff\xff");
  ASSERT_EQ(::write(fd.get(), garbage.data(), garbage.size()),
            static_cast<ssize_t>(garbage.size()));
  reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->error(), "undecodable request");

  Send(fd.get(), "Echo.Fail", 3, "x");
  reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->protocol_error());
  EXPECT_EQ(reply->error(), "it failed: x");

  Send(fd.get(), "Echo.Say", 4, "still here");
  reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->method(), "Echo.Say");
  EXPECT_EQ(reply->seq(), 4u);
  EXPECT_EQ(reply->error(), "");
  EXPECT_EQ(reply->result(), "echo:still here");
}

TEST_F(ServerTest, AnOversizedFrameEndsTheConnection) {
  auto server = EchoServer();
  ASSERT_TRUE(server);
  UniqueFd fd = Connect();
  const std::string header("\x04\x00\x00\x01", 4);
  ASSERT_EQ(::write(fd.get(), header.data(), header.size()), 4);
  FrameBuffer frames;
  EXPECT_FALSE(Receive(fd.get(), frames).has_value());
  // The server itself goes on.
  EXPECT_EQ(CallPath("Echo.Say", "y").value(), "echo:y");
}

// Waits (bounded by real seconds, a safety net) for the server to end the connection: its end
// of the stream arrives. False when it stays open.
bool Ends(int fd) {
  pollfd p = {fd, POLLIN, 0};
  if (::poll(&p, 1, 20000) != 1) return false;
  char byte = 0;
  return ::read(fd, &byte, 1) == 0;
}

TEST_F(ServerTest, AFrameThatStopsHalfWayEndsTheConnectionAndIdleOnesStay) {
  Server::Handlers handlers;
  handlers["Echo.Say"] = [](const base::Context&,
                            std::string argument) -> base::Result<std::string> {
    return "echo:" + argument;
  };
  Server::Options options;
  options.context = base::Context(std::make_shared<base::ScaledClock>(1000.0));  // 30 s: 30 ms
  auto server = Server::Serve(path_, std::move(handlers), options);
  ASSERT_TRUE(server.has_value());

  UniqueFd idle = Connect();
  UniqueFd stalled = Connect();
  v1::Request request;
  request.set_version(kVersion);
  request.set_method("Echo.Say");
  request.set_seq(1);
  const std::string frame = EncodeFrame(request.SerializeAsString());
  ASSERT_EQ(::send(stalled.get(), frame.data(), 6, MSG_NOSIGNAL), 6);
  EXPECT_TRUE(Ends(stalled.get()));

  // Idle for more than 30 s of the server's clock by now, the other connection still serves.
  Send(idle.get(), "Echo.Say", 2, "still here");
  FrameBuffer frames;
  auto reply = Receive(idle.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result(), "echo:still here");
}

TEST_F(ServerTest, CallsOnOneConnectionRunConcurrentlyAndRepliesMatchBySeq) {
  // The first call answers only once the test has the second call's reply.
  std::mutex mutex;
  std::condition_variable cv;
  bool second_answered = false;
  Server::Handlers handlers;
  handlers["Slow.First"] = [&](const base::Context& ctx, std::string) -> base::Result<std::string> {
    std::unique_lock lock(mutex);
    if (!ctx.WithTimeout(kLong).Wait(cv, lock, [&] { return second_answered; })) {
      return base::Fail("the second call never answered");
    }
    return std::string("first");
  };
  handlers["Slow.Second"] = [&](const base::Context&, std::string) -> base::Result<std::string> {
    return std::string("second");
  };
  auto server = Server::Serve(path_, std::move(handlers));
  ASSERT_TRUE(server.has_value());

  UniqueFd fd = Connect();
  Send(fd.get(), "Slow.First", 10);
  Send(fd.get(), "Slow.Second", 11);
  FrameBuffer frames;
  auto reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->seq(), 11u);
  EXPECT_EQ(reply->result(), "second");
  {
    std::lock_guard lock(mutex);
    second_answered = true;
    cv.notify_all();
  }
  reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->seq(), 10u);
  EXPECT_EQ(reply->result(), "first");
}

// Calls that wait at a gate until the test opens it, counting how many run at once.
struct GatedCalls {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  int running = 0;
  int most = 0;

  Server::Handlers Handlers() {
    Server::Handlers handlers;
    handlers["Gate.Pass"] = [this](const base::Context& ctx,
                                   std::string argument) -> base::Result<std::string> {
      std::unique_lock lock(mutex);
      most = std::max(most, ++running);
      cv.notify_all();
      const bool passed = ctx.WithTimeout(kLong).Wait(cv, lock, [&] { return open; });
      --running;
      if (!passed) return base::Fail("the gate never opened");
      return "passed:" + argument;
    };
    return handlers;
  }
  bool WaitForRunning(int count) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, kLong, [&] { return running == count; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

TEST_F(ServerTest, AConnectionRunsAtMostItsLimitOfCallsAtOnce) {
  GatedCalls gate;
  Server::Options options;
  options.max_calls_per_connection = 2;
  auto server = Server::Serve(path_, gate.Handlers(), options);
  ASSERT_TRUE(server.has_value());
  UniqueFd fd = Connect();
  for (std::uint64_t seq = 1; seq <= 3; ++seq) Send(fd.get(), "Gate.Pass", seq);
  ASSERT_TRUE(gate.WaitForRunning(2));
  std::this_thread::sleep_for(20ms);  // room for a third call that should not start
  {
    std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.running, 2);
  }
  gate.Open();
  FrameBuffer frames;
  std::set<std::uint64_t> answered;
  for (int i = 0; i < 3; ++i) {
    auto reply = Receive(fd.get(), frames);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result(), "passed:");
    answered.insert(reply->seq());
  }
  EXPECT_EQ(answered, (std::set<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(gate.most, 2);
}

TEST_F(ServerTest, CallsStillRunningAnswerAfterThePeerStopsSending) {
  GatedCalls gate;
  auto server = Server::Serve(path_, gate.Handlers());
  ASSERT_TRUE(server.has_value());
  UniqueFd fd = Connect();
  Send(fd.get(), "Gate.Pass", 7, "late");
  ASSERT_TRUE(gate.WaitForRunning(1));
  ASSERT_EQ(::shutdown(fd.get(), SHUT_WR), 0);  // the server reads the end of the stream
  std::this_thread::sleep_for(20ms);
  gate.Open();
  FrameBuffer frames;
  auto reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->seq(), 7u);
  EXPECT_EQ(reply->result(), "passed:late");
  EXPECT_FALSE(Receive(fd.get(), frames).has_value());  // then the connection ends
}

TEST_F(ServerTest, StopRemovesTheFileAndOpenConnectionsAreStillServed) {
  auto server = EchoServer();
  ASSERT_TRUE(server);
  UniqueFd fd = Connect();
  FrameBuffer frames;
  Send(fd.get(), "Echo.Say", 1, "before stop");  // the connection has been accepted
  ASSERT_TRUE(Receive(fd.get(), frames));
  server->Stop();
  EXPECT_FALSE(std::filesystem::exists(path_));

  Send(fd.get(), "Echo.Say", 2, "after stop");
  auto reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result(), "echo:after stop");

  auto refused = CallPath("Echo.Say", "x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(kConnectFailed));
  EXPECT_EQ(refused.error().message(), "connect to " + path_ + ": No such file or directory");
  server->Stop();  // again: nothing happens
}

TEST_F(ServerTest, StopLeavesTheFileOfALaterServerAlone) {
  auto first = EchoServer();
  ASSERT_TRUE(first);
  auto second = EchoServer();  // a resumed thread with the same history id
  ASSERT_TRUE(second);
  first->Stop();
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(CallPath("Echo.Say", "z").value(), "echo:z");
}

TEST_F(ServerTest, DestroyingTheServerCancelsCallsAndEndsConnections) {
  std::promise<void> entered;
  std::atomic<bool> saw_cancel{false};
  Server::Handlers handlers;
  handlers["Block.Wait"] = [&](const base::Context& ctx, std::string) -> base::Result<std::string> {
    entered.set_value();
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    ctx.Wait(cv, lock, [] { return false; });
    saw_cancel = ctx.Err().has_value() && ctx.Err()->Is(base::kCanceled);
    return base::Fail("cancelled");
  };
  auto server = Server::Serve(path_, std::move(handlers));
  ASSERT_TRUE(server.has_value());
  UniqueFd idle = Connect();  // a connection that never sends anything
  UniqueFd busy = Connect();
  Send(busy.get(), "Block.Wait", 1);
  entered.get_future().wait();
  server->reset();
  EXPECT_TRUE(saw_cancel);
  FrameBuffer frames;
  auto reply = Receive(busy.get(), frames);  // the call's answer may or may not get out
  if (reply) {
    EXPECT_EQ(reply->error(), "cancelled");
  }
  EXPECT_FALSE(Receive(busy.get(), frames).has_value());
  EXPECT_FALSE(Receive(idle.get(), frames).has_value());
}

TEST_F(ServerTest, CallsRunUnderTheGivenContextWhoseEndDoesNotEndConnections) {
  auto clock = std::make_shared<base::ScaledClock>(1000.0);
  auto [context, cancel] = base::Context(clock).WithCancel();
  Server::Handlers handlers;
  handlers["Ctx.State"] = [&](const base::Context& ctx, std::string) -> base::Result<std::string> {
    if (&ctx.clock() != clock.get()) return base::Fail("not the server's clock");
    if (auto ended = ctx.Err()) return std::unexpected(*ended);
    return std::string("running");
  };
  Server::Options options;
  options.context = context;
  auto server = Server::Serve(path_, std::move(handlers), options);
  ASSERT_TRUE(server.has_value());
  UniqueFd fd = Connect();
  FrameBuffer frames;
  Send(fd.get(), "Ctx.State", 1);
  auto reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result(), "running");

  cancel();  // the calls end; the connection and the server go on
  Send(fd.get(), "Ctx.State", 2);
  reply = Receive(fd.get(), frames);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->error(), "context canceled");
  auto later = CallPath("Ctx.State", "");
  ASSERT_FALSE(later.has_value());
  EXPECT_TRUE(later.error().Is(kRemoteError));
  EXPECT_EQ(later.error().message(), "context canceled");
}

TEST_F(ServerTest, ManyServersComeAndGoCleanly) {
  for (int i = 0; i < 40; ++i) {
    auto server = EchoServer();
    ASSERT_TRUE(server);
    UniqueFd open_connection = Connect();
    EXPECT_EQ(CallPath("Echo.Say", std::to_string(i)).value(), "echo:" + std::to_string(i));
    if (i % 2 == 0) server->Stop();
  }
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(ServerTest, ClientTellsAnEndedConnectionFromAnError) {
  // A server that closes every connection unread, as for a refused peer.
  auto refusing = SocketServer::Serve(path_, [](const base::Context&, int) {});
  ASSERT_TRUE(refusing.has_value());
  auto ended = CallPath("Echo.Say", "x");
  ASSERT_FALSE(ended.has_value());
  EXPECT_TRUE(ended.error().Is(kConnectionEnded));
  EXPECT_EQ(ended.error().message(), "the connection ended before the reply came");
}

TEST_F(ServerTest, ClientGivesUpAtItsDeadline) {
  std::atomic<bool> release{false};
  Server::Handlers handlers;
  handlers["Block.Wait"] = [&](const base::Context&, std::string) -> base::Result<std::string> {
    while (!release) std::this_thread::sleep_for(1ms);
    return std::string("late");
  };
  auto server = Server::Serve(path_, std::move(handlers));
  ASSERT_TRUE(server.has_value());
  const base::Context fast(std::make_shared<base::ScaledClock>(1000.0));
  auto late = Call(fast, path_, "Block.Wait", "", kLong, kLong);  // 30 ms of real time
  release = true;
  ASSERT_FALSE(late.has_value());
  EXPECT_TRUE(late.error().Is(base::kDeadlineExceeded));
  EXPECT_EQ(late.error().message(), "context deadline exceeded");
}

// An argument that cannot fit a frame is refused by the client with its own error, before it
// connects: no server learns of it, none need be there.
TEST_F(ServerTest, AnArgumentTooLargeForAFrameIsRefusedBeforeConnecting) {
  const std::string argument(kMaxFrame, 'a');
  auto refused = CallPath("Echo.Say", argument);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(kProtocolError));
  EXPECT_EQ(refused.error().message(), "the argument of Echo.Say is too large to send");
}

TEST_F(ServerTest, PathsTooLongForASocketAreRefused) {
  const std::string long_path = folder_ + "/" + std::string(120, 'x') + ".sock";
  auto server = Server::Serve(long_path, {});
  ASSERT_FALSE(server.has_value());
  EXPECT_NE(server.error().message().find("a Unix socket path holds at most 107"),
            std::string::npos);
  auto call = Call(base::Context(), long_path, "A.B", "", kLong, kLong);
  ASSERT_FALSE(call.has_value());
  EXPECT_TRUE(call.error().Is(kConnectFailed));
}

}  // namespace
}  // namespace threadrpc
