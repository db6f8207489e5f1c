#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "testkit/fake_api_server.h"
#include "testkit/local_front_door.h"
#include "testkit/nats_server.h"
#include "testkit/nats_test_client.h"

namespace testkit {

inline constexpr std::string_view kGenerateJwtPath = "/users.v1.UsersAPI/GenerateJWT";

struct GenerateJwtOptions {
  // Lifetime of each handed-out user JWT ("exp" and `expires_at`).
  std::chrono::seconds valid_for = std::chrono::hours(24);
};

// A FakeApiServer handler for GenerateJWT: makes a fresh user key, mints its user JWT with the
// account of `nats` (named after the request's channel-user id) and answers `jwt`, the raw
// 32-byte `seed`, `nkey` (the user's public key) and `expires_at`. `nats` must outlive the
// server that calls the handler.
FakeApiServer::Handler GenerateJwtHandler(const NatsServer& nats, GenerateJwtOptions options = {});
// Scripts GenerateJWT of `api` with that handler (after whatever is queued already).
void ServeGenerateJwt(FakeApiServer& api, const NatsServer& nats, GenerateJwtOptions options = {});

// The whole local environment on one port, in one line: `testkit::LocalStack stack;` runs the
// message server, the fake API with GenerateJWT and the front door on 127.0.0.1:6000 (tests that
// use the fixed port are PRIVATE_NETWORK). A program pointed at the local environment
// ("localhost:6000", gRPC in plain text, live channel at ws://localhost:6000/ws) then signs in to
// the live channel with the credentials the fake API hands out. Throws std::runtime_error when a
// part does not start.
//
// GenerateJWT answers from the fake API's script queue, where the last script answers every
// later call. To make the first fetches fail: `stack.api().Reset(kGenerateJwtPath)`, queue the
// failures with `stack.api().Fail(...)`, then `ServeGenerateJwt(stack.api(), stack.nats())`.
class LocalStack {
 public:
  struct Options {
    std::string address = "127.0.0.1:6000";
    NatsServer::Options nats;
    FakeApiServer::Options api;  // its address stays a free loopback port behind the front door
    GenerateJwtOptions credentials;
  };

  LocalStack() : LocalStack(Options()) {}
  explicit LocalStack(Options options);

  NatsServer& nats() { return *nats_; }
  FakeApiServer& api() { return *api_; }
  LocalFrontDoor& front_door() { return *front_door_; }

  int port() const { return front_door_->port(); }
  // "<host>:<port>" of the front door.
  std::string address() const { return front_door_->address(); }

  // A plain gRPC channel to the API through the front door.
  std::shared_ptr<grpc::Channel> ConnectApi() const;
  // A test client signed in as a fresh user through the front door's WebSocket route.
  base::Result<std::unique_ptr<NatsTestClient>> ConnectWebSocketClient() const;

 private:
  std::unique_ptr<NatsServer> nats_;
  std::unique_ptr<FakeApiServer> api_;
  std::unique_ptr<LocalFrontDoor> front_door_;
};

}  // namespace testkit
