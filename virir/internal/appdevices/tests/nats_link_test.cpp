// The device channel's link: what it signs in with, and its delivery task against the real
// message server on loopback.

#include "virir/internal/appdevices/nats_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/nats_server.h"
#include "virir/internal/appdevices/channel.h"

namespace appdevices {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSubject = "user.u1.workflows";

// The CONNECT object as a JSON library writes it from the link's members: compact, keys sorted,
// invalid UTF-8 replaced. Values without <, >, & or invalid bytes come out byte for byte as the
// link writes them.
std::string LibraryConnectMessage(const natsLink::Options& options, std::string_view nonce) {
  nlohmann::json object;
  object["echo"] = true;
  object["jwt"] = options.jwt;
  object["name"] = options.name;
  object["pedantic"] = false;
  object["protocol"] = 1;
  if (auto signature = networking::signNonce(nonce, options.seed)) object["sig"] = *signature;
  object["verbose"] = false;
  return "CONNECT " + object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\r\nPING\r\n";
}

natsLink::Options LinkOptions(std::string name, std::string jwt, std::string seed) {
  natsLink::Options options;
  options.name = std::move(name);
  options.jwt = std::move(jwt);
  options.seed = std::move(seed);
  return options;
}

TEST(NatsLinkConnectTest, SignsInWithItsNameJwtEchoAndSignedNonce) {
  const std::string seed(32, 'k');
  const std::string jwt = "eyJ0eXAiOiJKV1QiLCJhbGciOiJlZDI1NTE5LW5rZXkifQ.eyJzdWIiOiJVQSJ9.c2ln";
  const natsLink::Options options = LinkOptions(std::string(kClientName), jwt, seed);
  const std::string signature = networking::signNonce("n-_ce", seed).value();

  EXPECT_EQ(natsLink::ConnectMessage(options, "n-_ce"),
            "CONNECT "
            R"({"echo":true,"jwt":")" +
                jwt + R"(","name":"direri-agent","pedantic":false,"protocol":1,"sig":")" +
                signature +
                R"(","verbose":false})"
                "\r\nPING\r\n");
  // No nonce, or a seed that signs nothing: no "sig".
  EXPECT_EQ(natsLink::ConnectMessage(options, ""),
            "CONNECT "
            R"({"echo":true,"jwt":")" +
                jwt +
                R"(","name":"direri-agent","pedantic":false,"protocol":1,)"
                R"("verbose":false})"
                "\r\nPING\r\n");

  // Byte for byte what a JSON library writes for plain values; the same JSON for the rest.
  const struct {
    natsLink::Options options;
    std::string nonce;
    bool same_bytes;
  } cases[] = {
      {options, "n-_ce", true},
      {options, "", true},
      {LinkOptions("direri-agent", "j", std::string(31, 'k')), "nonce", true},
      {LinkOptions("Anna's Mac \"work\"\t\n", "j\\x", seed), "n", true},
      {LinkOptions("caf\xc3\xa9 \xe2\x80\x94", "", seed), "n", true},
      {LinkOptions("<a&b>", "\x01\x1f", seed), "n", false},
      {LinkOptions("bad \xff utf-8", "j", seed), "n", false},
  };
  for (const auto& c : cases) {
    const std::string ours = natsLink::ConnectMessage(c.options, c.nonce);
    const std::string library = LibraryConnectMessage(c.options, c.nonce);
    if (c.same_bytes) EXPECT_EQ(ours, library) << c.options.name;
    const auto object = [](const std::string& message) {
      const std::string_view body = std::string_view(message).substr(
          8, message.size() - 8 - 8);  // "CONNECT ", "\r\nPING\r\n"
      return nlohmann::json::parse(body);
    };
    EXPECT_EQ(object(ours), object(library)) << c.options.name;
  }
}

// A delivery callback that records payloads and can be held inside a call.
class Recorder {
 public:
  natsLink::Deliver Callback() {
    return [this](std::string payload) {
      std::unique_lock lock(mutex_);
      payloads_.push_back(std::move(payload));
      inside_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !hold_; });
      inside_ = false;
      ++finished_;
      cv_.notify_all();
    };
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    cv_.notify_all();
  }
  // Waits (at most 20 s) until `count` calls have started; the payloads so far.
  std::vector<std::string> WaitForCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 20s, [&] { return payloads_.size() >= count; });
    return payloads_;
  }
  bool inside() {
    std::lock_guard lock(mutex_);
    return inside_;
  }
  std::size_t finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return payloads_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> payloads_;
  bool hold_ = false;
  bool inside_ = false;
  std::size_t finished_ = 0;
};

class NatsLinkTest : public ::testing::Test {
 protected:
  std::unique_ptr<natsLink> Connect() {
    const testkit::NatsUserCredentials user = server_.NewUser();
    auto link = natsLink::Connect(ctx_, Address(),
                                  LinkOptions(std::string(kClientName), user.jwt, user.seed));
    EXPECT_TRUE(link) << link.error().message();
    return link ? std::move(*link) : nullptr;
  }
  networking::WebSocketAddress Address() const {
    return networking::WebSocketAddress{"ws", server_.websocket_host(), "/ws"};
  }

  testkit::NatsServer server_;
  const base::Context ctx_;
};

TEST_F(NatsLinkTest, DeliversItsOwnAndOthersMessagesInOrder) {
  auto link = Connect();
  ASSERT_TRUE(link);
  Recorder recorder;
  ASSERT_TRUE(link->Subscribe(kSubject, recorder.Callback()));
  ASSERT_TRUE(link->Flush(ctx_, 10s));

  auto peer = server_.ConnectWebSocketClient();
  ASSERT_TRUE(peer) << peer.error().message();
  ASSERT_TRUE(link->Publish(kSubject, std::string("own\0bytes", 9)));
  ASSERT_TRUE(link->Flush(ctx_, 10s));
  ASSERT_TRUE((*peer)->Publish(kSubject, "from the peer"));
  ASSERT_TRUE((*peer)->Flush());
  EXPECT_EQ(recorder.WaitForCalls(2),
            (std::vector<std::string>{std::string("own\0bytes", 9), "from the peer"}));
  // Destroyed without Close: the destructor ends the delivery task.
}

TEST_F(NatsLinkTest, CloseWaitsForTheCallbackInProgressAndNothingFollows) {
  auto link = Connect();
  ASSERT_TRUE(link);
  Recorder recorder;
  ASSERT_TRUE(link->Subscribe(kSubject, recorder.Callback()));
  ASSERT_TRUE(link->Flush(ctx_, 10s));

  recorder.Hold();
  ASSERT_TRUE(link->Publish(kSubject, "first"));
  ASSERT_EQ(recorder.WaitForCalls(1).size(), 1u);
  ASSERT_TRUE(recorder.inside());

  std::atomic<bool> closed = false;
  std::thread closer([&] {
    link->Close();
    closed = true;
  });
  // Close cannot return while the callback runs; give it a moment to get stuck there.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(closed);
  recorder.Release();
  closer.join();
  EXPECT_EQ(recorder.finished(), 1u);

  // After Close: nothing is published, nothing more is delivered, and closing again does
  // nothing.
  auto published = link->Publish(kSubject, "second");
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().message(), "the connection is closed");
  link->Close();
  EXPECT_EQ(recorder.calls(), 1u);
}

TEST_F(NatsLinkTest, WhenTheServerGoesCallsFailAndCloseStillEnds) {
  auto link = Connect();
  ASSERT_TRUE(link);
  Recorder recorder;
  ASSERT_TRUE(link->Subscribe(kSubject, recorder.Callback()));
  ASSERT_TRUE(link->Flush(ctx_, 10s));

  server_.Stop();
  EXPECT_FALSE(link->Flush(ctx_, 20s));
  EXPECT_FALSE(link->Publish(kSubject, "late"));
  link->Close();
  EXPECT_EQ(recorder.calls(), 0u);
}

}  // namespace
}  // namespace appdevices
