#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/posix/unique_fd.h"
#include "testkit/nats_jwt.h"
#include "testkit/nats_test_client.h"
#include "testkit/nkeys.h"

namespace testkit {

// A user of the live channel: its JWT and the raw 32-byte seed of its key (what GenerateJWT
// hands out), and its public key ("U...").
struct NatsUserCredentials {
  std::string jwt;
  std::string seed;
  std::string public_key;
};

// The live channel's message server as the local environment runs it: the real nats-server as
// a child process in operator mode, with one operator and one account made for it, listening on
// loopback for plain clients and for WebSocket clients (no TLS). Its configuration and log live
// in a private temporary folder that goes away with the object.
//
// The constructor returns once both ports accept connections and throws std::runtime_error when
// the server does not start. Not thread-safe apart from the const accessors and MintUser.
class NatsServer {
 public:
  struct Options {
    // Empty: /usr/sbin/nats-server or /usr/bin/nats-server, whichever exists.
    std::string executable;
    // 0 lets the server pick a free port; the ports stay the same across Restart.
    int client_port = 0;
    int websocket_port = 0;
    // Largest payload the server takes, in bytes; 0 keeps the server's default (1 MiB).
    std::int64_t max_payload = 0;
    // How long a start may take before it counts as failed.
    std::chrono::milliseconds start_timeout = std::chrono::seconds(10);
  };

  NatsServer() : NatsServer(Options()) {}
  explicit NatsServer(Options options);
  ~NatsServer();

  NatsServer(const NatsServer&) = delete;
  NatsServer& operator=(const NatsServer&) = delete;

  int client_port() const { return client_port_; }
  int websocket_port() const { return websocket_port_; }
  // "127.0.0.1:<websocket port>", the live channel's host as a WebSocket client dials it.
  std::string websocket_host() const;

  const nkeys::KeyPair& operator_key() const { return operator_; }
  // The account every user belongs to; its key signs user JWTs.
  const nkeys::KeyPair& account() const { return account_; }

  // A user JWT of the account for the key of the 32-byte `raw_seed`.
  std::string MintUser(std::string_view raw_seed, const natsjwt::UserOptions& options = {}) const;
  // A fresh user key and its JWT.
  NatsUserCredentials NewUser(const natsjwt::UserOptions& options = {}) const;

  // Test clients signed in as a fresh user, over the client port or the WebSocket port.
  base::Result<std::unique_ptr<NatsTestClient>> ConnectClient() const;
  base::Result<std::unique_ptr<NatsTestClient>> ConnectWebSocketClient() const;

  bool running() const { return pid_ > 0; }
  // Ends the server (SIGTERM, then SIGKILL to its process group) and waits for it; connected
  // clients see their connection drop.
  void Stop();
  // Stops the server if it runs and starts it again on the same ports with the same keys.
  void Restart();

  // What the server wrote to its standard output and error so far.
  std::string Log() const;

 private:
  void Start();
  void WriteConfig() const;

  Options options_;
  std::string executable_;
  nkeys::KeyPair operator_;
  nkeys::KeyPair account_;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  base::posix::UniqueFd pidfd_;
  int client_port_ = 0;
  int websocket_port_ = 0;
};

}  // namespace testkit
