// direri-local-stack: the local environment on one machine, for running direri-agent (or the
// desktop app) by hand without the product's server.
//
//   direri-local-stack [--address HOST:PORT] [--max-payload BYTES]
//
// It serves, on --address (default 127.0.0.1:6000, the local environment's port):
//   - the gRPC API in plain HTTP/2: the test kit's fake API server, which accepts the bearer
//     token "test-token", answers users.v1.UsersAPI/GenerateJWT with live-channel credentials
//     and every other method with an empty response;
//   - the live channel at ws://HOST:PORT/ws: a real nats-server in operator mode behind it,
//     which signs in users whose JWTs GenerateJWT minted and checks their nonce signatures.
// It prints the ports of the parts behind the front door (nats-server's own client port takes
// the same credentials) and runs until SIGINT or SIGTERM.
//
// Run the agent with the environment "local" and the access token "test-token". Port 6000 must
// be free, or start both from one shell under `testkit/run_in_private_network sh -c '...'`.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "testkit/local_stack.h"

namespace {

constexpr std::string_view kUsage =
    "usage: direri-local-stack [--address HOST:PORT] [--max-payload BYTES]\n";

[[noreturn]] void Usage(int status) {
  (status == 0 ? std::cout : std::cerr) << kUsage;
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  testkit::LocalStack::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") Usage(0);
    if (i + 1 >= argc) Usage(2);
    const std::string_view value = argv[++i];
    if (arg == "--address") {
      options.address = std::string(value);
    } else if (arg == "--max-payload") {
      std::int64_t bytes = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
      if (error != std::errc() || end != value.data() + value.size() || bytes <= 0) Usage(2);
      options.nats.max_payload = bytes;
    } else {
      Usage(2);
    }
  }

  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    testkit::LocalStack stack(options);
    auto& nats = stack.nats();
    std::cout << "direri-local-stack listening on " << stack.address() << "\n"
              << "  gRPC API (plain HTTP/2): fake API server on 127.0.0.1:" << stack.api().port()
              << ", bearer token \"" << testkit::FakeApiServer::kToken << "\"\n"
              << "  live channel: ws://" << stack.address() << "/ws -> nats-server WebSocket on "
              << nats.websocket_host() << "\n"
              << "  nats-server client port: 127.0.0.1:" << nats.client_port() << "\n"
              << "  GenerateJWT hands out user JWTs of account " << nats.account().PublicKey()
              << "\n"
              << "Stop with Ctrl-C." << std::endl;
    int signal = 0;
    sigwait(&stop_signals, &signal);
    std::cout << "direri-local-stack stopping" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "direri-local-stack: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
