#include "testkit/nats_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testkit/nats_test_client.h"

namespace testkit {
namespace {

using nkeys::KeyPair;
using nkeys::Role;

constexpr std::string_view kAuthorizationViolation = "-ERR 'Authorization Violation'";

std::unique_ptr<NatsTestClient> Dial(const NatsServer& server) {
  auto client = NatsTestClient::DialTcp(server.client_port());
  if (!client) ADD_FAILURE() << client.error().message();
  return client ? std::move(*client) : nullptr;
}

TEST(NatsServer, SignsInOnlyWithAMintedJwtAndTheNonceSignedByItsKey) {
  NatsServer server;
  const auto user = KeyPair::Generate(Role::kUser);
  natsjwt::UserOptions expired;
  expired.expires = std::chrono::system_clock::now() - std::chrono::minutes(1);
  const auto stranger = KeyPair::Generate(Role::kAccount);

  struct Case {
    std::string name;
    std::string jwt;
    std::string seed;
    bool accepted;
  };
  const Case cases[] = {
      {"minted", server.MintUser(user.RawSeed()), user.RawSeed(), true},
      {"wrong seed", server.MintUser(user.RawSeed()), KeyPair::Generate(Role::kUser).RawSeed(),
       false},
      {"other account", natsjwt::MintUser(stranger, user.PublicKey()), user.RawSeed(), false},
      {"expired", server.MintUser(user.RawSeed(), expired), user.RawSeed(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = Dial(server);
    ASSERT_TRUE(client);
    const auto info = client->Info();
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->value("auth_required", false), true);
    EXPECT_FALSE(info->value("nonce", "").empty());

    const auto signed_in = client->SignIn(c.jwt, c.seed);
    if (c.accepted) {
      EXPECT_TRUE(signed_in) << signed_in.error().message();
    } else {
      ASSERT_FALSE(signed_in);
      EXPECT_EQ(signed_in.error().message(), kAuthorizationViolation);
    }
  }
}

TEST(NatsServer, ConnectWithoutSignatureIsRefused) {
  NatsServer server;
  const auto user = server.NewUser();
  auto client = Dial(server);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->Info());
  ASSERT_TRUE(client->Write("CONNECT {\"jwt\":\"" + user.jwt +
                            "\",\"verbose\":false,\"protocol\":1}\r\nPING\r\n"));
  const auto line = client->ReadLine();
  ASSERT_TRUE(line) << line.error().message();
  EXPECT_EQ(*line, kAuthorizationViolation);
}

TEST(NatsServer, CarriesMessagesBetweenWebSocketAndPlainClients) {
  NatsServer server;
  auto over_websocket = server.ConnectWebSocketClient();
  ASSERT_TRUE(over_websocket) << over_websocket.error().message();
  auto plain = server.ConnectClient();
  ASSERT_TRUE(plain) << plain.error().message();

  // Payloads are bytes: CR LF and zero bytes pass unchanged.
  const std::string payload = std::string("event\r\n\0bytes", 14);
  ASSERT_TRUE((*over_websocket)->Subscribe("user.u1.workflows", "7"));
  ASSERT_TRUE((*over_websocket)->Flush());
  ASSERT_TRUE((*plain)->Publish("user.u1.workflows", payload));
  auto received = (*over_websocket)->NextMessage();
  ASSERT_TRUE(received) << received.error().message();
  EXPECT_EQ(received->subject, "user.u1.workflows");
  EXPECT_EQ(received->sid, "7");
  EXPECT_EQ(received->payload, payload);

  ASSERT_TRUE((*plain)->Subscribe("user.u1.session.h1"));
  ASSERT_TRUE((*plain)->Flush());
  ASSERT_TRUE((*over_websocket)->Publish("user.u1.session.h1", "reply"));
  received = (*plain)->NextMessage();
  ASSERT_TRUE(received) << received.error().message();
  EXPECT_EQ(received->payload, "reply");
}

TEST(NatsServer, RefusesPayloadsAboveMaxPayload) {
  NatsServer::Options options;
  options.max_payload = 1000;
  NatsServer server(options);
  auto client = server.ConnectWebSocketClient();
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ((*client)->Info()->value("max_payload", 0), 1000);

  ASSERT_TRUE((*client)->Subscribe("big"));
  ASSERT_TRUE((*client)->Publish("big", std::string(1000, 'x')));
  const auto received = (*client)->NextMessage();
  ASSERT_TRUE(received) << received.error().message();
  EXPECT_EQ(received->payload.size(), 1000u);

  ASSERT_TRUE((*client)->Publish("big", std::string(1001, 'x')));
  const auto refused = (*client)->Flush();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "-ERR 'Maximum Payload Violation'");
}

TEST(NatsServer, RestartKeepsPortsAndKeys) {
  NatsServer server;
  const int client_port = server.client_port();
  const int websocket_port = server.websocket_port();
  const auto user = server.NewUser();
  auto before = NatsTestClient::DialWebSocket(websocket_port);
  ASSERT_TRUE(before) << before.error().message();
  ASSERT_TRUE((*before)->SignIn(user.jwt, user.seed));

  server.Restart();
  EXPECT_EQ(server.client_port(), client_port);
  EXPECT_EQ(server.websocket_port(), websocket_port);
  // The old connection is gone.
  EXPECT_FALSE((*before)->Flush());

  // A JWT minted before the restart still signs in.
  auto after = NatsTestClient::DialWebSocket(websocket_port);
  ASSERT_TRUE(after) << after.error().message();
  const auto signed_in = (*after)->SignIn(user.jwt, user.seed);
  EXPECT_TRUE(signed_in) << signed_in.error().message();

  server.Stop();
  EXPECT_FALSE(server.running());
  EXPECT_FALSE(NatsTestClient::DialTcp(client_port));
  server.Restart();
  EXPECT_TRUE(server.ConnectClient());
}

TEST(NatsServer, StartOnATakenPortFailsWithTheServersLog) {
  NatsServer first;
  try {
    NatsServer::Options options;
    options.client_port = first.client_port();
    NatsServer clash(options);
    ADD_FAILURE() << "a second server started on a taken port";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("nats-server ended while starting"), std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(first.ConnectClient());
}

}  // namespace
}  // namespace testkit
