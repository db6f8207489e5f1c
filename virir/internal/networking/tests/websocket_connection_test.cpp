#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/bytes.h"
#include "testkit/fake_api_server.h"
#include "users/v1/users_api.pb.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/reconnect_wait.h"
#include "virir/internal/networking/tests/websocket_script_server.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"

namespace networking {
namespace {

using namespace std::chrono_literals;
using networking::testing::PeerMessage;
using networking::testing::ScriptPeer;
using networking::testing::ScriptServer;
namespace pv = pubsub::v1;

constexpr std::string_view kGenerateJWT = "/users.v1.UsersAPI/GenerateJWT";
constexpr std::string_view kJWT = "eyJ0eXAiOiJKV1QifQ.user.sig";
constexpr std::string_view kSeedHex =
    "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
constexpr std::string_view kSubject = "user.u1.workflows";

users::v1::GenerateJWTResponse Credentials(std::string seed = testkit::FromHex(kSeedHex)) {
  users::v1::GenerateJWTResponse response;
  response.set_jwt(std::string(kJWT));
  response.set_nkey("UABC");
  response.set_seed(std::move(seed));
  return response;
}

// None leaves "max_payload" out.
std::string Info(std::string_view nonce = "n0nce-Xy_1",
                 std::optional<std::int64_t> max_payload = 1048576) {
  std::string info = R"(INFO {"server_id":"NTEST","version":"2.9.10","proto":1,)";
  if (max_payload) info += R"("max_payload":)" + std::to_string(*max_payload) + ",";
  info += R"("auth_required":true)";
  if (!nonce.empty()) info += R"(,"nonce":")" + std::string(nonce) + "\"";
  return info + "}\r\n";
}

entities::WorkflowChannelUser Agent() {
  entities::WorkflowChannelUser agent;
  agent.ID = "01JAGENT0000000000000000AA";
  agent.Name = "Release notes";
  agent.DeviceType = entities::DeviceType::kVirir;
  agent.Status = entities::ChannelUserStatus::kOnline;
  agent.LastSeen = entities::Time::FromUnix(1767225600);
  agent.HistoryID = "01JHISTORY0000000000000000";
  return agent;
}

// "PUB <subject> <n>\r\n<payload>\r\n" read back.
struct Published {
  std::string subject;
  std::string payload;
  pv::ChannelEvent event;
};

std::optional<Published> ReadPub(const std::optional<PeerMessage>& message) {
  if (!message || message->text) return std::nullopt;
  const std::string& data = message->data;
  const std::size_t line_end = data.find("\r\n");
  if (line_end == std::string::npos) return std::nullopt;
  const auto fields = natsFields(std::string_view(data).substr(0, line_end));
  if (fields.size() != 3 || fields[0] != "PUB") return std::nullopt;
  const std::size_t length = std::stoul(std::string(fields[2]));
  if (data.size() != line_end + 2 + length + 2 || !data.ends_with("\r\n")) return std::nullopt;
  Published published;
  published.subject = std::string(fields[1]);
  published.payload = data.substr(line_end + 2, length);
  if (!published.event.ParseFromString(published.payload)) return std::nullopt;
  return published;
}

std::string Msg(const pv::ChannelEvent& event, std::string_view subject = kSubject) {
  const std::string payload = event.SerializeAsString();
  return "MSG " + std::string(subject) + " 1 " + std::to_string(payload.size()) + "\r\n" + payload +
         "\r\n";
}

pv::ChannelEvent PeerEvent(std::string id) {
  pv::ChannelEvent event;
  event.set_id(std::move(id));
  auto* join = event.mutable_join_channel_event();
  join->set_user_id("01JPHONE00000000000000000P");
  join->mutable_user()->set_name("Phone");
  return event;
}

// A MSG of exactly `size` bytes (header, payload and closing CR LF) carrying a join event with
// `id` and a name that fills it.
std::string MsgOfSize(std::string id, std::size_t size) {
  pv::ChannelEvent event = PeerEvent(std::move(id));
  const auto message_size = [&event] {
    const std::size_t payload = event.ByteSizeLong();
    return std::string("MSG user.u1.workflows 1 \r\n\r\n").size() + std::to_string(payload).size() +
           payload;
  };
  std::size_t name = size;
  while (true) {
    event.mutable_join_channel_event()->mutable_user()->set_name(std::string(name, 'n'));
    const std::size_t now = message_size();
    if (now == size) return Msg(event);
    name = now > size ? name - (now - size) : name + 1;
  }
}

// What the service printed.
class Lines {
 public:
  LineSink Sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      cv_.notify_all();
    };
  }
  std::vector<std::string> All() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Waits for a line that starts with `prefix`.
  bool WaitFor(std::string_view prefix, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      for (const auto& line : lines_) {
        if (line.starts_with(prefix)) return true;
      }
      return false;
    });
  }
  int Count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& line : lines_) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// What the session's handler received.
class Delivered {
 public:
  MessageHandler Handler() {
    return [this](const base::Context&, const pv::ChannelEvent& event, const std::string& user) {
      std::function<void(const pv::ChannelEvent&)> hook;
      {
        std::lock_guard lock(mutex_);
        hook = hook_;
      }
      if (hook) hook(event);
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      users_.push_back(user);
      cv_.notify_all();
    };
  }
  void SetHook(std::function<void(const pv::ChannelEvent&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  bool WaitCount(std::size_t n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }
  std::vector<pv::ChannelEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> Users() const {
    std::lock_guard lock(mutex_);
    return users_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<pv::ChannelEvent> events_;
  std::vector<std::string> users_;
  std::function<void(const pv::ChannelEvent&)> hook_;
};

// A gate the connection task waits at; opening it twice is harmless.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class LiveChannelTest : public ::testing::Test {
 protected:
  explicit LiveChannelTest(double speed = 1000.0)
      : clock_(std::make_shared<base::ScaledClock>(speed)), ctx_(clock_) {}

  void SetUp() override { api_.Reply(kGenerateJWT, Credentials()); }

  void TearDown() override {
    for (const auto& gate : gates_) gate->Open();
    if (run_.valid()) {
      cancel_();
      run_.wait();
    }
  }

  WebSocketService& Service() {
    if (!service_) {
      WebSocketService::Options options;
      options.print = lines_.Sink();
      options.dial = dial_;
      // At this speed the dial's and the writes' own limits would fire on a busy machine; the
      // tests of those limits keep them.
      if (!keep_handshake_timeout_) options.dial.handshake_timeout = std::chrono::hours(1);
      if (!keep_write_timeout_) options.dial.write_timeout = std::chrono::hours(1);
      service_ = std::make_unique<WebSocketService>(api_.Connect(), token_, nullptr, options);
    }
    return *service_;
  }

  std::shared_ptr<WebSocketConnection> Connect(std::string scheme = "ws", std::string host = "") {
    auto connection =
        Service().Connect(ctx_, std::move(scheme), host.empty() ? server_->host() : host, "/ws");
    EXPECT_TRUE(connection.has_value()) << connection.error().message();
    return *connection;
  }

  // Runs HandleConnection in a task of its own.
  void Run(const std::shared_ptr<WebSocketConnection>& connection, std::string user_id = "u1") {
    auto [run_ctx, cancel] = ctx_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, connection, run_ctx, user_id] {
      return Service().HandleConnection(run_ctx, *connection, user_id, Agent(),
                                        delivered_.Handler(), ready_);
    });
  }

  base::Result<void> Result(std::chrono::milliseconds timeout = 20s) {
    if (run_.wait_for(timeout) != std::future_status::ready) {
      ADD_FAILURE() << "HandleConnection did not return";
      cancel_();
    }
    return run_.get();
  }

  // Plays the server's part of a sign-in up to the join event; returns the CONNECT message.
  std::string ServeSignIn(ScriptPeer& peer, const std::string& info = Info()) {
    peer.SendText(info);
    const auto connect = peer.Next();
    EXPECT_TRUE(connect && connect->text);
    peer.SendText("PONG\r\n");
    const auto sub = peer.Next();
    EXPECT_TRUE(sub && sub->text);
    EXPECT_EQ(sub ? sub->data : "", "SUB user.u1.workflows 1\r\n");
    const auto join = ReadPub(peer.Next());
    EXPECT_TRUE(join && join->event.has_join_channel_event());
    return connect ? connect->data : "";
  }

  // Sends a MSG with `id` and returns once its handler holds the connection task; the task
  // stays there, and frames collect in the queue, until the returned gate opens (at the end of
  // the test at the latest).
  std::shared_ptr<Gate> Hold(ScriptPeer& peer, const std::string& id) {
    auto holding = std::make_shared<Gate>();
    auto release = std::make_shared<Gate>();
    gates_.push_back(release);
    delivered_.SetHook([holding, release, id](const pv::ChannelEvent& event) {
      if (event.id() != id) return;
      holding->Open();
      release->Wait();
    });
    peer.SendText(Msg(PeerEvent(id)));
    holding->Wait();
    return release;
  }

  std::shared_ptr<base::ScaledClock> clock_;
  base::Context ctx_;
  testkit::FakeApiServer api_;
  std::shared_ptr<zeru::AccessToken> token_ =
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken));
  std::unique_ptr<ScriptServer> server_ = std::make_unique<ScriptServer>();
  WebSocketDialOptions dial_;
  bool keep_handshake_timeout_ = false;
  bool keep_write_timeout_ = false;
  Lines lines_;
  Delivered delivered_;
  std::shared_ptr<ReadySignal> ready_ = std::make_shared<ReadySignal>();
  std::unique_ptr<WebSocketService> service_;
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
  std::vector<std::shared_ptr<Gate>> gates_;
};

// --- Sign-in ---

TEST_F(LiveChannelTest, SignsInWithTheSignedNonceSubscribesAndJoins) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);

  peer->SendText(Info("n0nce-Xy_1"));
  const auto connect = peer->Next();
  ASSERT_TRUE(connect && connect->text);
  // The signature verifies with the public key of the seed.
  const std::string seed = testkit::FromHex(kSeedHex);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()), 32);
  ASSERT_NE(key, nullptr);
  const std::string prefix = R"(CONNECT {"echo":false,"jwt":")" + std::string(kJWT) +
                             R"(","name":"go-agent-client","pedantic":false,"protocol":1,"sig":")";
  const std::string suffix = "\",\"verbose\":false}\r\nPING\r\n";
  ASSERT_TRUE(connect->data.starts_with(prefix)) << connect->data;
  ASSERT_TRUE(connect->data.ends_with(suffix)) << connect->data;
  const std::string sig =
      connect->data.substr(prefix.size(), connect->data.size() - prefix.size() - suffix.size());
  const auto signature = base::DecodeBase64Url(sig);
  ASSERT_TRUE(signature && signature->size() == 64);
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, key), 1);
  const std::string nonce = "n0nce-Xy_1";
  EXPECT_EQ(EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature->data()), 64,
                             reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size()),
            1);
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);

  EXPECT_FALSE(ready_->Closed());
  peer->SendText("PONG\r\n");
  const auto sub = peer->Next();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->data, "SUB user.u1.workflows 1\r\n");
  const auto join = ReadPub(peer->Next());
  ASSERT_TRUE(join);
  EXPECT_EQ(join->subject, kSubject);
  const pv::ChannelEvent& event = join->event;
  EXPECT_EQ(event.id().size(), 36u);
  EXPECT_EQ(event.id()[14], '4');
  ASSERT_TRUE(event.has_join_channel_event());
  EXPECT_EQ(event.join_channel_event().user_id(), Agent().ID);
  const pv::WorkflowChannelUser& user = event.join_channel_event().user();
  EXPECT_EQ(user.id(), Agent().ID);
  EXPECT_EQ(user.name(), "Release notes");
  EXPECT_EQ(user.device_type(), pv::DEVICE_TYPE_VIRIR);
  EXPECT_EQ(user.status(), pv::CHANNEL_USER_STATUS_ONLINE);
  EXPECT_EQ(user.last_seen().seconds(), 1767225600);
  EXPECT_EQ(user.history_id(), "");

  EXPECT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
  // The session sees its own join event.
  ASSERT_TRUE(delivered_.WaitCount(1));
  EXPECT_EQ(delivered_.Events()[0].id(), event.id());
  EXPECT_EQ(delivered_.Users()[0], "u1");

  const auto calls = api_.CallsTo(kGenerateJWT);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(static_cast<const users::v1::GenerateJWTRequest&>(*calls[0].request).channel_user_id(),
            Agent().ID);
  const auto auth = calls[0].metadata.find("authorization");
  ASSERT_NE(auth, calls[0].metadata.end());
  EXPECT_EQ(auth->second, "Bearer " + std::string(testkit::FakeApiServer::kToken));
}

TEST_F(LiveChannelTest, NoSignatureWithoutNonceOrA32ByteSeed) {
  struct Case {
    std::string name;
    std::string nonce;
    std::string seed;
  };
  const std::string seed = testkit::FromHex(kSeedHex);
  const std::vector<Case> cases = {
      {"no nonce", "", seed},
      {"31-byte seed", "abc", seed.substr(0, 31)},
      {"33-byte seed", "abc", seed + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api_.Reset(kGenerateJWT);
    api_.Reply(kGenerateJWT, Credentials(c.seed));
    auto connection = Connect();
    Run(connection);
    auto peer = server_->Accept();
    ASSERT_TRUE(peer);
    peer->SendText(Info(c.nonce));
    const auto connect = peer->Next();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->data, "CONNECT " + connectObject(kJWT, "") + "\r\nPING\r\n");
    cancel_();
    EXPECT_EQ(Result().error().message(), "context canceled");
  }
}

TEST_F(LiveChannelTest, FetchesTheCredentialsBeforeDialling) {
  // Two failed fetches (1 s and 2 s apart) must not open the WebSocket early: the server would
  // end a connection that does not sign in within its own time limit.
  int calls = 0;
  std::vector<std::size_t> accepted_at_call;
  api_.Reset(kGenerateJWT);
  api_.Handle(kGenerateJWT, [&](const google::protobuf::Message&, google::protobuf::Message& out) {
    accepted_at_call.push_back(server_->AcceptTimes().size());
    if (++calls < 3) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "users down");
    out.CopyFrom(Credentials());
    return grpc::Status::OK;
  });
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  EXPECT_EQ(accepted_at_call, (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(lines_.All(),
            (std::vector<std::string>{
                "Failed to get WebSocket credentials: GenerateJWT failed: rpc error: code = "
                "Unavailable desc = users down; retrying in 1s...\n",
                "Failed to get WebSocket credentials: GenerateJWT failed: rpc error: code = "
                "Unavailable desc = users down; retrying in 2s...\n"}));
}

TEST_F(LiveChannelTest, GivesUpAfterFiveCredentialFetches) {
  api_.Reset(kGenerateJWT);
  api_.Fail(kGenerateJWT, grpc::StatusCode::PERMISSION_DENIED, "no");
  auto connection = Connect();
  Run(connection);
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "failed to get WebSocket credentials after 5 attempts: GenerateJWT failed: rpc error: "
            "code = PermissionDenied desc = no");
  EXPECT_EQ(api_.CallsTo(kGenerateJWT).size(), 5u);
  std::vector<std::string> waits;
  for (const auto& line : lines_.All()) waits.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(waits, (std::vector<std::string>{"1s...\n", "2s...\n", "4s...\n", "8s...\n"}));
  EXPECT_TRUE(server_->AcceptTimes().empty());
}

TEST_F(LiveChannelTest, AnEmptyCredentialAnswerCountsAsAFailure) {
  api_.Reset(kGenerateJWT);
  api_.Reply(kGenerateJWT, users::v1::GenerateJWTResponse());
  auto connection = Connect();
  Run(connection);
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "failed to get WebSocket credentials after 5 attempts: GenerateJWT returned an empty "
            "response");
}

TEST_F(LiveChannelTest, AFailedFirstDialEndsTheConnectionTask) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int closed_port = probe.local_endpoint().port();
  probe.close();
  auto connection = Connect("ws", "127.0.0.1:" + std::to_string(closed_port));
  Run(connection);
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "WebSocket connection failed: dial tcp 127.0.0.1:" +
                                          std::to_string(closed_port) + ": Connection refused");
  EXPECT_FALSE(Service().Connect(ctx_, "http", "h:1", "/ws").has_value());
}

TEST_F(LiveChannelTest, TheHandshakeMustFinishWithinTenSecondsOfTheContextsClock) {
  // A server that takes the connection and never answers the upgrade.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  boost::asio::ip::tcp::socket held(io);
  std::thread accept([&] {
    boost::system::error_code ignored;
    silent.accept(held, ignored);
  });
  keep_handshake_timeout_ = true;
  auto connection = Connect("ws", "127.0.0.1:" + std::to_string(silent.local_endpoint().port()));
  Run(connection);
  const auto result = Result();
  // On a slow machine the deadline can pass before the client has even connected: a connection
  // of our own then ends the accept.
  boost::asio::ip::tcp::socket poke(io);
  boost::system::error_code ignored;
  poke.connect(silent.local_endpoint(), ignored);
  accept.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "WebSocket connection failed: context deadline exceeded");
  EXPECT_TRUE(result.error().Is(base::kDeadlineExceeded));
}

// --- What a real server never sends ---

TEST_F(LiveChannelTest, APingBeforeTheInfoEndsTheTaskWhenTheJoinIsRefused) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  peer->SendText("PING\r\n");
  EXPECT_EQ(peer->Next()->data, "PONG\r\n");
  EXPECT_EQ(peer->Next()->data, "SUB user.u1.workflows 1\r\n");
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "failed to send WebSocket join event: failed to send WebSocket message: WebSocket is "
            "reconnecting and not signed in to NATS yet");
  EXPECT_TRUE(result.error().Is(ErrReconnecting));
  EXPECT_EQ(
      lines_.All(),
      (std::vector<std::string>{
          "❌ SEND FAILED - Error: WebSocket is reconnecting and not signed in to NATS yet\n"}));
  EXPECT_FALSE(ready_->Closed());
}

TEST_F(LiveChannelTest, AServerErrorBeforeTheFirstSignInEndsTheTask) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  peer->SendText(Info());
  ASSERT_TRUE(peer->Next());
  peer->SendText("-ERR 'Authorization Violation'\r\n");
  peer->Drop();
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "NATS error: -ERR 'Authorization Violation'");
  EXPECT_TRUE(result.error().Is(ErrNATS));
}

TEST_F(LiveChannelTest, AServerErrorAfterSignInIsPrintedAndTheRestOfTheFrameStillRead) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  peer->SendText("-ERR 'Permissions Violation for Publish to \"x\"'\r\n" + Msg(PeerEvent("e1")));
  ASSERT_TRUE(delivered_.WaitCount(2));
  EXPECT_EQ(delivered_.Events()[1].id(), "e1");
  EXPECT_EQ(lines_.All(), (std::vector<std::string>{
                              "WebSocket NATS error: -ERR 'Permissions Violation for Publish to "
                              "\"x\"'\n"}));
  // The connection stays: a PING is still answered on the same WebSocket.
  peer->SendText("PING\r\n");
  EXPECT_EQ(peer->Next()->data, "PONG\r\n");
}

TEST_F(LiveChannelTest, AMessageSplitAcrossFramesIsDeliveredOnce) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  pv::ChannelEvent event = PeerEvent("split-1");
  event.mutable_join_channel_event()->mutable_user()->set_name(std::string(300, 'n'));
  const std::string message = Msg(event);
  peer->SendBinary(message.substr(0, 10));
  peer->SendBinary(message.substr(10, 200));
  peer->SendBinary(message.substr(210) + Msg(PeerEvent("after")));
  ASSERT_TRUE(delivered_.WaitCount(3));
  EXPECT_EQ(delivered_.Events()[1].id(), "split-1");
  EXPECT_EQ(delivered_.Events()[1].join_channel_event().user().name(), std::string(300, 'n'));
  EXPECT_EQ(delivered_.Events()[2].id(), "after");
}

TEST_F(LiveChannelTest, APingAndAMessageInOneFrame) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  // While the event is handed over, the PONG has already gone out.
  std::optional<PeerMessage> pong_seen_during_delivery;
  delivered_.SetHook([&](const pv::ChannelEvent&) { pong_seen_during_delivery = peer->Next(5s); });
  peer->SendText("PING\r\n" + Msg(PeerEvent("e2")));
  ASSERT_TRUE(delivered_.WaitCount(2));
  ASSERT_TRUE(pong_seen_during_delivery);
  EXPECT_EQ(pong_seen_during_delivery->data, "PONG\r\n");
  EXPECT_EQ(delivered_.Events()[1].id(), "e2");
}

TEST_F(LiveChannelTest, MalformedMessagesAreDroppedWithoutAWord) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  peer->SendText("MSG user.u1.workflows 1 x\r\nzz\r\n");
  peer->SendBinary("MSG user.u1.workflows 1 3\r\n\xff\xff\xff\r\n");  // not a ChannelEvent
  peer->SendText("+OK\r\nINFO {\"max_payload\":1}\r\n" + Msg(PeerEvent("ok")));
  ASSERT_TRUE(delivered_.WaitCount(2));
  EXPECT_EQ(delivered_.Events()[1].id(), "ok");
  EXPECT_TRUE(lines_.All().empty());
}

TEST_F(LiveChannelTest, PayloadOfExactlyMaxPayloadIsSentAndOneByteMoreRefused) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer, Info("n", 300));
  ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));

  pv::ChannelEvent event;
  event.set_id(std::string(297, 'i'));  // 1 tag + 2 length + 297 = 300 bytes
  ASSERT_EQ(event.ByteSizeLong(), 300u);
  ASSERT_TRUE(Service().publishProtobufMessage(ctx_, *connection, "user.u1.session.h1", event));
  const auto sent = ReadPub(peer->Next());
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->subject, "user.u1.session.h1");
  EXPECT_EQ(sent->payload.size(), 300u);

  event.set_id(std::string(298, 'i'));
  const auto refused =
      Service().publishProtobufMessage(ctx_, *connection, "user.u1.workflows", event);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "payload size 301 bytes exceeds NATS server MaxPayload limit of 300 bytes");
  EXPECT_EQ(lines_.All(),
            (std::vector<std::string>{
                "⚠️  WARNING: Payload size (301 bytes, 0.00 MB) exceeds NATS server "
                "MaxPayload (300 bytes, 0.00 MB)\n"}));
  EXPECT_FALSE(peer->Next(200ms));
}

TEST_F(LiveChannelTest, NoMaxPayloadStatedMeansNoLimit) {
  // An INFO without "max_payload", or with 0, limits nothing: the join goes out, and so does a
  // publish larger than the limit servers state by default (1 MiB).
  for (const std::optional<std::int64_t> max_payload :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(0)}) {
    SCOPED_TRACE(max_payload ? "zero" : "missing");
    auto connection = Connect();
    Run(connection);
    auto peer = server_->Accept();
    ASSERT_TRUE(peer);
    ServeSignIn(*peer, Info("n0nce-Xy_1", max_payload));
    ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
    pv::ChannelEvent big = PeerEvent("big");
    big.mutable_join_channel_event()->mutable_user()->set_name(std::string((1 << 20) + 1, 'n'));
    ASSERT_TRUE(Service()
                    .publishProtobufMessage(ctx_, *connection, std::string(kSubject), big)
                    .has_value());
    const auto published = ReadPub(peer->Next());
    ASSERT_TRUE(published);
    EXPECT_EQ(published->event.id(), "big");
    cancel_();
    (void)Result();
    ready_ = std::make_shared<ReadySignal>();
  }
}

TEST_F(LiveChannelTest, ABadSubjectIsRefusedBeforeAnythingIsWritten) {
  auto connection = Connect();
  Run(connection, "u 1");
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  peer->SendText(Info());
  ASSERT_TRUE(peer->Next());
  peer->SendText("PONG\r\n");
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "failed to subscribe to WebSocket subject: the user id \"u 1\" cannot be part of a "
            "subject");
  EXPECT_FALSE(peer->Next(200ms));
}

TEST_F(LiveChannelTest, AFullQueueDropsFramesWithOneWarningPerWebSocket) {
  constexpr std::string_view kFull = "Warning: WebSocket message buffer full, dropping message\n";
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  // Holds the delivery and sends more frames than the queue takes.
  auto overfill = [&](auto& into, std::string name) {
    auto release = Hold(into, std::move(name));
    for (std::size_t i = 0; i < WebSocketConnection::kQueueCapacity + 50; ++i) {
      into.SendText("+OK\r\n");
    }
    return std::pair(release, into.Ping());
  };
  auto [release, pinged] = overfill(*peer, "hold");
  ASSERT_TRUE(pinged);
  EXPECT_EQ(lines_.Count(kFull), 1);
  release->Open();
  // Once a PING is answered, the queue has room again (a PING may itself be dropped before).
  std::optional<PeerMessage> pong;
  for (int i = 0; i < 50 && !pong; ++i) {
    peer->SendText("PING\r\n");
    pong = peer->Next(500ms);
  }
  ASSERT_TRUE(pong);
  peer->SendText(Msg(PeerEvent("later")));
  ASSERT_TRUE(delivered_.WaitCount(3));
  EXPECT_EQ(delivered_.Events()[2].id(), "later");
  EXPECT_EQ(lines_.Count(kFull), 1);

  // The next WebSocket warns again, once.
  peer->Drop();
  auto second = server_->Accept();
  ASSERT_TRUE(second);
  ServeSignIn(*second);
  ASSERT_TRUE(delivered_.WaitCount(4));
  auto [release_second, pinged_second] = overfill(*second, "hold again");
  ASSERT_TRUE(pinged_second);
  release_second->Open();
  EXPECT_EQ(lines_.Count(kFull), 2);
}

TEST_F(LiveChannelTest, AMessageInMorePiecesThanTheQueueHoldsIsOneQueuedFrame) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  auto release = Hold(*peer, "hold");
  // Two bytes per WebSocket message: half again as many messages as the queue holds frames.
  const std::string message = MsgOfSize("pieces", 3 * WebSocketConnection::kQueueCapacity);
  for (std::size_t at = 0; at < message.size(); at += 2) peer->SendBinary(message.substr(at, 2));
  peer->SendText(Msg(PeerEvent("after")));
  ASSERT_TRUE(peer->Ping());
  release->Open();
  ASSERT_TRUE(delivered_.WaitCount(4));
  const auto events = delivered_.Events();
  EXPECT_EQ(events[2].id(), "pieces");
  EXPECT_EQ(Msg(events[2]), message);
  EXPECT_EQ(events[3].id(), "after");
  EXPECT_TRUE(lines_.All().empty()) << ::testing::PrintToString(lines_.All());
}

TEST_F(LiveChannelTest, TheQueueHoldsAtMost64MiBAndDropsWhatComesOver) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  auto release = Hold(*peer, "hold");
  // Sixteen messages of 4 MiB fill the queue to its byte bound; the seventeenth is dropped.
  constexpr std::size_t kSize = 4 * 1024 * 1024;
  constexpr std::size_t kFitting = 64 * 1024 * 1024 / kSize;
  const auto BigId = [](std::size_t i) {
    return "big-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  };
  const std::string big = MsgOfSize("big-00", kSize);
  const std::size_t id_at = big.find("big-00");
  for (std::size_t i = 0; i <= kFitting; ++i) {
    std::string message = big;
    message.replace(id_at, 6, BigId(i));
    peer->SendBinary(std::move(message));
  }
  ASSERT_TRUE(peer->Ping(30s));
  release->Open();
  // Once the queue is empty again, a small message gets in.
  ASSERT_TRUE(delivered_.WaitCount(kFitting + 2, 60s));
  peer->SendText(Msg(PeerEvent("later")));
  ASSERT_TRUE(delivered_.WaitCount(kFitting + 3));
  std::vector<std::string> ids;
  for (const auto& event : delivered_.Events()) ids.push_back(event.id());
  std::vector<std::string> expected = {ids[0], "hold"};
  for (std::size_t i = 0; i < kFitting; ++i) expected.push_back(BigId(i));
  expected.push_back("later");
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(
      lines_.All(),
      (std::vector<std::string>{"Warning: WebSocket message buffer full, dropping message\n"}));
}

TEST_F(LiveChannelTest, AMessageOfExactlyTheReadLimitIsDeliveredAndOneByteMoreEndsTheReading) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  std::size_t delivered_size = 0;
  delivered_.SetHook([&delivered_size](const pv::ChannelEvent& event) {
    if (event.id() == "limit") delivered_size = Msg(event).size();
  });
  std::string message = MsgOfSize("limit", 52'428'800);
  peer->SendBinary(message);
  ASSERT_TRUE(delivered_.WaitCount(2, 60s));
  EXPECT_EQ(delivered_size, 52'428'800u);

  message.push_back('\n');
  peer->SendBinary(std::move(message));
  // The reading ends (WebSocketTransportTest has its error) and the client dials again.
  ASSERT_TRUE(peer->WaitEnded(60s));
  auto second = server_->Accept();
  ASSERT_TRUE(second);
  ServeSignIn(*second);
  second->SendText(Msg(PeerEvent("next")));
  ASSERT_TRUE(delivered_.WaitCount(4));
}

TEST_F(LiveChannelTest, CloseFramesOtherThanGoingAwayArePrinted) {
  for (const std::uint16_t code : {std::uint16_t{1008}, std::uint16_t{1001}}) {
    SCOPED_TRACE(code);
    auto connection = Connect();
    Run(connection);
    auto peer = server_->Accept();
    ASSERT_TRUE(peer);
    ServeSignIn(*peer);
    peer->SendClose(code);
    // The reader's end leads to a reconnect.
    auto next = server_->Accept();
    ASSERT_TRUE(next);
    cancel_();
    EXPECT_EQ(Result().error().message(), "context canceled");
  }
  const auto lines = lines_.All();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "WebSocket read error: websocket: close 1008 (policy violation)\n"),
            1);
  for (const auto& line : lines) EXPECT_EQ(line.find("1001"), std::string::npos) << line;
}

TEST_F(LiveChannelTest, ServerTextsArePrintedAsOneSafeLineEach) {
  // Standard output also carries the credential channel: a server must not be able to start
  // a line of its own there, nor print without bound.
  const std::string forged = "@@direri-credential-request direriAccessToken";
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  // NATS lines end at CR LF only: a bare LF, a lone CR and the other line breaks stay inside.
  peer->SendText("-ERR 'x\n" + forged + "\r" + forged + "\xc2\x85" + forged + "\xe2\x80\xa8'\r\n");
  peer->SendText("-ERR '" + std::string(100000, 'e') + "'\r\n");
  ASSERT_TRUE(lines_.WaitFor("WebSocket NATS error: -ERR 'eee"));
  peer->SendClose(1008, "bye\n" + forged);
  ASSERT_TRUE(server_->Accept());  // the reader's end leads to a reconnect
  ASSERT_TRUE(lines_.WaitFor("WebSocket read error: "));

  const auto lines = lines_.All();
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "WebSocket NATS error: -ERR 'x\uFFFD" + forged + "\uFFFD" + forged +
                          "\uFFFD" + forged + "\uFFFD'\n");
  EXPECT_EQ(lines[1],
            "WebSocket NATS error: -ERR '" + std::string(194, 'e') + "… (100007 bytes)\n");
  EXPECT_EQ(lines[2], "WebSocket read error: websocket: close 1008 (policy violation): bye\uFFFD" +
                          forged + "\n");
}

// --- Interrupts and closing ---

TEST_F(LiveChannelTest, AnInterruptWhileSignedInLeavesAndClosesInOrder) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
  EXPECT_TRUE(RouteInterrupt());
  const auto leave = ReadPub(peer->Next());
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->subject, kSubject);
  ASSERT_TRUE(leave->event.has_leave_channel_event());
  EXPECT_EQ(leave->event.leave_channel_event().user_id(), Agent().ID);
  EXPECT_EQ(leave->event.leave_channel_event().user().status(), pv::CHANNEL_USER_STATUS_OFFLINE);
  EXPECT_EQ(leave->event.leave_channel_event().user().device_type(), pv::DEVICE_TYPE_VIRIR);
  ASSERT_TRUE(peer->WaitEnded());
  EXPECT_EQ(peer->close_code(), 1000);
  EXPECT_TRUE(Result().has_value());
  // Nobody runs the connection any more: the interrupt is the process's again.
  EXPECT_FALSE(RouteInterrupt());
}

TEST_F(LiveChannelTest, AnInterruptBeforeSignInOnlyClosesTheWebSocket) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  connection->Interrupt();
  ASSERT_TRUE(peer->WaitEnded());
  EXPECT_EQ(peer->close_code(), 1000);
  EXPECT_TRUE(Result().has_value());
}

TEST_F(LiveChannelTest, AnInterruptWhileReconnectingEndsTheTask) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  server_->SetRefuseUpgrades(true);
  peer->Drop();
  ASSERT_TRUE(lines_.WaitFor("❌ Reconnect attempt 1 failed: WebSocket reconnection failed: "))
      << ::testing::PrintToString(lines_.All());
  connection->Interrupt();
  EXPECT_TRUE(Result().has_value());
}

TEST_F(LiveChannelTest, TheContextsEndReturnsItsErrorAndSendsNothing) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  cancel_();
  EXPECT_EQ(Result().error().message(), "context canceled");
  EXPECT_FALSE(peer->Next(200ms));
}

TEST_F(LiveChannelTest, CloseAloneLeadsToAReconnectAndANewSignIn) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  // The first fetch of the reconnect fails; the next one succeeds.
  api_.Reset(kGenerateJWT);
  api_.Fail(kGenerateJWT, grpc::StatusCode::UNAVAILABLE, "busy");
  api_.Reply(kGenerateJWT, Credentials());
  ASSERT_TRUE(connection->Close().has_value());
  ASSERT_TRUE(peer->WaitEnded());
  EXPECT_EQ(peer->close_code(), std::nullopt);  // no close frame
  auto second = server_->Accept();
  ASSERT_TRUE(second);
  // A publish fails with the write error of the closed WebSocket until the new one is in
  // place, and from then until CONNECT is refused.
  base::Result<void> refused;
  for (int i = 0; i < 500; ++i) {
    refused =
        Service().publishProtobufMessage(ctx_, *connection, std::string(kSubject), PeerEvent("x"));
    ASSERT_FALSE(refused.has_value());
    if (refused.error().Is(ErrReconnecting)) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(refused.error().message(),
            "failed to send WebSocket message: WebSocket is reconnecting and not signed in to NATS "
            "yet");
  ServeSignIn(*second);
  // Each sign-in hands the session its join event; credentials were fetched anew.
  ASSERT_TRUE(delivered_.WaitCount(2));
  EXPECT_EQ(api_.CallsTo(kGenerateJWT).size(), 3u);
  EXPECT_EQ(lines_.All()[0],
            "❌ Failed to refresh WebSocket credentials: GenerateJWT failed: rpc error: code = "
            "Unavailable desc = busy\n");
}

TEST_F(LiveChannelTest, AMessageBeforeTheDropIsHandledOnceAndNotAfterTheReconnect) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  peer->SendText(Msg(PeerEvent("old")));
  peer->Drop();
  auto second = server_->Accept();
  ASSERT_TRUE(second);
  ServeSignIn(*second);
  second->SendText(Msg(PeerEvent("new")));
  ASSERT_TRUE(delivered_.WaitCount(4));
  std::vector<std::string> ids;
  for (const auto& event : delivered_.Events()) {
    ids.push_back(event.has_join_channel_event() && event.id().size() == 36 ? "join" : event.id());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"join", "old", "join", "new"}));
}

TEST_F(LiveChannelTest, BytesOfAMessageCutByADropNeverPrefixTheNextWebSocket) {
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  ASSERT_TRUE(delivered_.WaitCount(1));
  const std::string cut = Msg(PeerEvent("cut"));
  peer->SendBinary(cut.substr(0, cut.size() / 2));
  ASSERT_TRUE(peer->Ping());  // the client holds the first half
  peer->Drop();
  auto second = server_->Accept();
  ASSERT_TRUE(second);
  ServeSignIn(*second);
  second->SendBinary(Msg(PeerEvent("whole")));
  ASSERT_TRUE(delivered_.WaitCount(3));
  EXPECT_EQ(delivered_.Events()[2].id(), "whole");
  EXPECT_FALSE(delivered_.WaitCount(4, 200ms));
}

TEST(WebSocketTransportTest, AMessageOfTheReadLimitIsReadAndOneByteMoreEndsTheReading) {
  ScriptServer server;
  WebSocketDialOptions options;
  options.read_limit = 1000;
  auto transport = WebSocketTransport::Dial(base::Context(),
                                            WebSocketAddress{"ws", server.host(), "/ws"}, options);
  ASSERT_TRUE(transport) << transport.error().message();
  auto peer = server.Accept();
  ASSERT_TRUE(peer);
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::size_t> sizes;
  std::optional<WebSocketReadEnd> end;
  WebSocketTransport::Reader reader;
  reader.message = [&](std::string data) {
    std::lock_guard lock(mutex);
    sizes.push_back(data.size());
  };
  reader.end = [&](const WebSocketReadEnd& read_end) {
    {
      std::lock_guard lock(mutex);
      end = read_end;
    }
    cv.notify_all();
  };
  (*transport)->StartReading(reader);
  peer->SendBinary(std::string(1000, 'x'));
  peer->SendBinary(std::string(1001, 'x'));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return end.has_value(); }));
  EXPECT_EQ(sizes, std::vector<std::size_t>{1000});
  EXPECT_EQ(end->text, "The WebSocket message exceeded the locally configured limit");
  EXPECT_FALSE(end->close_code);
}

// --- A server that stops reading ---

class StuckServerTest : public LiveChannelTest {
 protected:
  // Ten times faster than real time: the ten-second write deadline takes one real second.
  StuckServerTest() : LiveChannelTest(10.0) {
    server_ = std::make_unique<ScriptServer>(ScriptServer::Options{std::nullopt, clock_, false});
  }

  // Runs a connection to the server, which sends INFO and then reads nothing; returns once
  // CONNECT has gone out (small publishes are refused until then).
  std::shared_ptr<ScriptPeer> StartUntilConnectWritten() {
    connection_ = Connect();
    Run(connection_);
    auto peer = server_->Accept();
    if (!peer) return nullptr;
    peer->SendText(Info("n", 64 * 1024 * 1024));
    for (int i = 0; i < 1000; ++i) {
      if (Service().publishProtobufMessage(base::Context(), *connection_, std::string(kSubject),
                                           PeerEvent("small"))) {
        return peer;
      }
      std::this_thread::sleep_for(10ms);
    }
    return nullptr;
  }

  // A publish far larger than the socket buffers between the client and the server.
  std::future<base::Result<void>> PublishLarge(const base::Context& ctx) {
    return std::async(std::launch::async, [this, ctx] {
      pv::ChannelEvent event = PeerEvent("large");
      event.mutable_join_channel_event()->mutable_user()->set_name(std::string(16 << 20, 'n'));
      return Service().publishProtobufMessage(ctx, *connection_, std::string(kSubject), event);
    });
  }

  // Waits for a publish; a publish still blocked is ended by dropping the server's side.
  base::Result<void> Finish(std::future<base::Result<void>>& publish, ScriptPeer& peer) {
    if (publish.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the write is still blocked";
      peer.Drop();
    }
    return publish.get();
  }

  std::shared_ptr<WebSocketConnection> connection_;
};

TEST_F(StuckServerTest, CancellingTheWritersContextEndsTheWrite) {
  auto peer = StartUntilConnectWritten();
  ASSERT_TRUE(peer);
  auto [write_ctx, cancel] = ctx_.WithCancel();
  auto publish = PublishLarge(write_ctx);
  std::this_thread::sleep_for(300ms);  // time for the write to begin; it cannot finish
  cancel();
  const auto result = Finish(publish, *peer);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "failed to send WebSocket message: context canceled");
}

TEST_F(StuckServerTest, AWriteThatOutlivesItsDeadlineClosesTheConnectionWhichReconnects) {
  keep_write_timeout_ = true;
  auto peer = StartUntilConnectWritten();
  ASSERT_TRUE(peer);
  auto publish = PublishLarge(ctx_);
  const auto result = Finish(publish, *peer);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "failed to send WebSocket message: context deadline exceeded");
  EXPECT_TRUE(result.error().Is(base::kDeadlineExceeded));
  EXPECT_TRUE(server_->Accept());
}

TEST_F(StuckServerTest, ACloseFrameWithoutTheTCPCloseEndsTheConnectionWhichReconnects) {
  dial_.idle_timeout = 400ms;
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  peer->SendRaw(std::string("\x88\x02\x03\xe8", 4));  // close 1000; the TCP connection stays
  EXPECT_TRUE(server_->Accept());
}

// --- Reconnect timing ---

class ReconnectTimingTest : public LiveChannelTest {
 protected:
  // Slow enough that a few milliseconds of work are a fraction of a second.
  ReconnectTimingTest() : LiveChannelTest(20.0) {
    server_ = std::make_unique<ScriptServer>(ScriptServer::Options{std::nullopt, clock_});
  }
};

TEST(ReconnectWaitTest, WaitsExactly1248163030Seconds) {
  const std::chrono::seconds expected[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s, 30s};
  for (int attempt = 0; attempt < static_cast<int>(std::size(expected)); ++attempt) {
    EXPECT_EQ(ReconnectWait(attempt), expected[attempt]) << attempt;
  }
  EXPECT_EQ(ReconnectWait(1000), 30s);
  EXPECT_EQ(ReconnectWait(std::numeric_limits<int>::max()), 30s);
}

TEST_F(ReconnectTimingTest, BacksOff1248163030WithAFiveSecondCooldown) {
  std::mutex mutex;
  std::vector<base::Clock::TimePoint> fetches;
  api_.Reset(kGenerateJWT);
  api_.Handle(kGenerateJWT, [&](const google::protobuf::Message&, google::protobuf::Message& out) {
    std::lock_guard lock(mutex);
    fetches.push_back(clock_->Now());
    out.CopyFrom(Credentials());
    return grpc::Status::OK;
  });
  auto connection = Connect();
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  server_->SetRefuseUpgrades(true);
  peer->Drop();
  ASSERT_TRUE(lines_.WaitFor("❌ Reconnect attempt 7 failed:", 30s));
  server_->SetRefuseUpgrades(false);
  auto back = server_->Accept(30s);
  ASSERT_TRUE(back);
  ServeSignIn(*back);

  // The server sees an attempt when its connection arrives, a little after the attempt starts;
  // without the back-off or the cool-down the times would be seconds off. The scaled clock runs
  // on real time, so a busy machine stretches waits: the upper bounds only tell the steps of
  // the back-off apart, with room for a loaded test run.
  constexpr double kSlack = 0.5;
  const auto upper = [](double expected) { return expected * 1.25 + 2.0; };
  const auto seconds = [](base::Clock::Duration d) {
    return std::chrono::duration<double>(d).count();
  };
  const auto accepted = server_->AcceptTimes();
  ASSERT_EQ(accepted.size(), 9u);  // the first WebSocket, 7 refused, the one that signed in
  std::vector<base::Clock::TimePoint> fetched;
  {
    std::lock_guard lock(mutex);
    fetched = fetches;
  }
  ASSERT_EQ(fetched.size(), 9u);
  // Attempt k waits 1, 2, 4, 8, 16, 30, 30, 30 s after the previous attempt before fetching
  // credentials ...
  const std::vector<double> waits = {2, 4, 8, 16, 30, 30, 30};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const double waited = seconds(fetched[i + 2] - accepted[i + 1]);
    EXPECT_GE(waited, waits[i] - kSlack) << "attempt " << i + 2;
    EXPECT_LT(waited, upper(waits[i])) << "attempt " << i + 2;
  }
  // ... and no two attempts start closer than 5 s: 5, 5, 8, 16, 30, 30, 30.
  const std::vector<double> gaps = {5, 5, 8, 16, 30, 30, 30};
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const double gap = seconds(accepted[i + 2] - accepted[i + 1]);
    EXPECT_GE(gap, gaps[i] - kSlack) << "attempt " << i + 2;
    EXPECT_LT(gap, upper(gaps[i])) << "attempt " << i + 2;
  }
  EXPECT_EQ(lines_.Count("❌ Reconnect attempt "), 7);
  EXPECT_TRUE(lines_.All()[0].starts_with(
      "❌ Reconnect attempt 1 failed: WebSocket reconnection failed: websocket handshake: "))
      << lines_.All()[0];
}

// --- TLS and proxies ---

TEST_F(LiveChannelTest, SignsInOverTLS) {
  const testing::TestCertificate certificate = testing::MakeTestCertificate();
  server_ = std::make_unique<ScriptServer>(ScriptServer::Options{certificate, clock_});
  dial_.extra_trusted_pem = certificate.certificate_pem;
  auto connection = Connect("wss", "localhost:" + std::to_string(server_->port()));
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  EXPECT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
}

TEST_F(LiveChannelTest, RefusesAnUntrustedCertificate) {
  const testing::TestCertificate certificate = testing::MakeTestCertificate();
  server_ = std::make_unique<ScriptServer>(ScriptServer::Options{certificate, clock_});
  auto connection = Connect("wss", "localhost:" + std::to_string(server_->port()));
  Run(connection);
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("WebSocket connection failed: TLS handshake: "))
      << result.error().message();
}

// A one-connection HTTP CONNECT proxy that tunnels to `target`, whatever host is asked for.
class TunnelProxy {
 public:
  explicit TunnelProxy(int target_port)
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this, target_port] {
      namespace asio = boost::asio;
      asio::ip::tcp::socket client(io_);
      boost::system::error_code ec;
      acceptor_.accept(client, ec);
      if (ec) return;
      std::string head;
      char c;
      while (!head.ends_with("\r\n\r\n") && asio::read(client, asio::buffer(&c, 1), ec) == 1) {
        head += c;
      }
      {
        std::lock_guard lock(mutex_);
        request_ = head;
      }
      asio::ip::tcp::socket server(io_);
      server.connect(
          {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(target_port)}, ec);
      asio::write(client, asio::buffer(std::string("HTTP/1.1 200 Connection established\r\n\r\n")),
                  ec);
      std::thread upstream([&] { Pipe(client, server); });
      Pipe(server, client);
      upstream.join();
    });
  }
  ~TunnelProxy() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    io_.stop();
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }
  std::string request() const {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  static void Pipe(boost::asio::ip::tcp::socket& from, boost::asio::ip::tcp::socket& to) {
    char buffer[4096];
    boost::system::error_code ec;
    while (true) {
      const std::size_t n = from.read_some(boost::asio::buffer(buffer), ec);
      if (ec || boost::asio::write(to, boost::asio::buffer(buffer, n), ec) != n || ec) break;
    }
    boost::system::error_code ignored;
    to.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string request_;
};

TEST_F(LiveChannelTest, DialsThroughTheEnvironmentsProxy) {
  auto proxy = std::make_unique<TunnelProxy>(server_->port());
  const int proxy_port = proxy->port();
  dial_.environment = [proxy_port](std::string_view name) -> std::string {
    if (name == "HTTP_PROXY")
      return "http://agent:s%3Acret@127.0.0.1:" + std::to_string(proxy_port);
    return "";
  };
  auto connection = Connect("ws", "live.example.test:8080");
  Run(connection);
  auto peer = server_->Accept();
  ASSERT_TRUE(peer);
  ServeSignIn(*peer);
  const std::string request = proxy->request();
  EXPECT_TRUE(request.starts_with("CONNECT live.example.test:8080 HTTP/1.1\r\n")) << request;
  // "agent:s:cret" in base64.
  EXPECT_NE(request.find("Proxy-Authorization: Basic YWdlbnQ6czpjcmV0\r\n"), std::string::npos)
      << request;
  cancel_();
  EXPECT_EQ(Result().error().message(), "context canceled");
  connection.reset();  // ends the tunnel
  peer.reset();
  proxy.reset();
}

}  // namespace
}  // namespace networking
