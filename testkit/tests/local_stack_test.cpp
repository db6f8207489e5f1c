// Runs in a network namespace of its own, where the local environment's port 6000 is free.

#include "testkit/local_stack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "schemas/services/client.h"
#include "testkit/child_process.h"
#include "testkit/nats_jwt.h"
#include "users/v1/users_api.grpc.pb.h"

namespace testkit {
namespace {

services::CallOptions WithToken() {
  services::CallOptions options;
  options.timeout = std::chrono::seconds(20);
  options.metadata = {{"authorization", "Bearer " + std::string(FakeApiServer::kToken)}};
  return options;
}

// What the front door sends back to a raw connection that starts with `bytes`: everything up
// to its close.
std::string RawExchange(std::string_view bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(6000);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    char chunk[4096];
    ssize_t size = 0;
    while ((size = ::recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, size);
    if (size < 0) answer = "<no close>";
  } else {
    answer = "<no connection>";
  }
  ::close(fd);
  return answer;
}

TEST(LocalStack, GenerateJwtThroughPort6000SignsInToTheLiveChannelOnPort6000) {
  LocalStack stack;
  EXPECT_EQ(stack.address(), "127.0.0.1:6000");

  // The gRPC route: a plain channel to 127.0.0.1:6000, as the local environment dials.
  const auto users = services::MakeClient<users::v1::UsersAPI>(
      grpc::CreateChannel("127.0.0.1:6000", grpc::InsecureChannelCredentials()), WithToken());
  users::v1::GenerateJWTRequest request;
  request.set_channel_user_id("01JCHANNELUSER");
  const auto credentials = users.Call<users::v1::GenerateJWTResponse>("GenerateJWT", request);
  ASSERT_TRUE(credentials.status.ok()) << credentials.status.error_message();
  const auto& response = credentials.response;
  ASSERT_EQ(response.seed().size(), 32u);
  EXPECT_EQ(response.nkey(),
            nkeys::KeyPair::FromSeed(nkeys::Role::kUser, response.seed()).PublicKey());
  const auto claims = natsjwt::VerifiedClaims(response.jwt());
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["iss"], stack.nats().account().PublicKey());
  EXPECT_EQ((*claims)["sub"], response.nkey());
  EXPECT_EQ((*claims)["name"], "01JCHANNELUSER");
  EXPECT_EQ((*claims)["exp"], response.expires_at().seconds());
  EXPECT_GT(response.expires_at().seconds(), std::time(nullptr));
  ASSERT_EQ(stack.api().CallsTo(kGenerateJwtPath).size(), 1u);

  // The WebSocket route on the same port, signed in with what GenerateJWT handed out.
  auto agent = NatsTestClient::DialWebSocket(6000);
  ASSERT_TRUE(agent) << agent.error().message();
  const auto signed_in = (*agent)->SignIn(response.jwt(), response.seed());
  ASSERT_TRUE(signed_in) << signed_in.error().message();
  ASSERT_TRUE((*agent)->Subscribe("user.u1.workflows"));
  ASSERT_TRUE((*agent)->Flush());

  // A second member on the server's own client port reaches it.
  auto device = stack.nats().ConnectClient();
  ASSERT_TRUE(device) << device.error().message();
  ASSERT_TRUE((*device)->Publish("user.u1.workflows", "join"));
  const auto received = (*agent)->NextMessage();
  ASSERT_TRUE(received) << received.error().message();
  EXPECT_EQ(received->payload, "join");

  // A wrong seed gets the server's refusal through the front door too.
  auto impostor = NatsTestClient::DialWebSocket(6000);
  ASSERT_TRUE(impostor) << impostor.error().message();
  const auto refused =
      (*impostor)->SignIn(response.jwt(), nkeys::KeyPair::Generate(nkeys::Role::kUser).RawSeed());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "-ERR 'Authorization Violation'");
}

TEST(LocalStack, FrontDoorClosesWhatIsNeitherGrpcNorTheLiveChannel) {
  LocalStack stack;
  for (const std::string_view start :
       {"HELLO\r\n", "GET /other HTTP/1.1\r\nHost: x\r\n\r\n", "GET /wsx HTTP/1.1\r\n\r\n",
        "PRI * HTTP/1.1\r\n\r\n", "INFO {}\r\n"}) {
    EXPECT_EQ(RawExchange(start), "") << start;
  }
}

TEST(LocalStack, LiveChannelComesBackAfterTheServerRestarts) {
  LocalStack stack;
  auto before = stack.ConnectWebSocketClient();
  ASSERT_TRUE(before) << before.error().message();

  stack.nats().Restart();
  // The relayed connection ends with the server's.
  EXPECT_FALSE((*before)->Flush());
  auto after = stack.ConnectWebSocketClient();
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_TRUE((*after)->Flush());

  // While the server is down, the front door closes new live-channel connections.
  stack.nats().Stop();
  EXPECT_FALSE(stack.ConnectWebSocketClient());
  stack.nats().Restart();
  EXPECT_TRUE(stack.ConnectWebSocketClient());
}

TEST(LocalStack, ProgramServesUntilSigterm) {
  ChildProcess::Options options;
  options.argv = {DIRERI_LOCAL_STACK, "--max-payload", "4096"};
  ChildProcess program(options);
  const auto first = program.ReadLine(std::chrono::seconds(20));
  ASSERT_TRUE(first) << program.Errors();
  EXPECT_EQ(*first, "direri-local-stack listening on 127.0.0.1:6000");
  // The lines that follow name the parts; one gives nats-server's own client port.
  int nats_port = 0;
  constexpr std::string_view kClientPortLine = "  nats-server client port: 127.0.0.1:";
  while (true) {
    const auto line = program.ReadLine(std::chrono::seconds(20));
    ASSERT_TRUE(line) << program.Errors();
    if (line->starts_with(kClientPortLine))
      nats_port = std::stoi(line->substr(kClientPortLine.size()));
    if (*line == "Stop with Ctrl-C.") break;
  }
  ASSERT_GT(nats_port, 0);
  EXPECT_TRUE(NatsTestClient::DialTcp(nats_port));

  auto agent = NatsTestClient::DialWebSocket(6000);
  ASSERT_TRUE(agent) << agent.error().message();
  const auto info = (*agent)->Info();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->value("max_payload", 0), 4096);

  ::kill(program.pid(), SIGTERM);
  const auto status = program.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << program.Errors();
  // The front door and nats-server went with it.
  EXPECT_EQ(RawExchange("GET /ws HTTP/1.1\r\n\r\n"), "<no connection>");
  EXPECT_FALSE(NatsTestClient::DialTcp(nats_port));
}

}  // namespace
}  // namespace testkit
