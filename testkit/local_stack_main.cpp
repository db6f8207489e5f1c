// direri-local-stack: the local environment on one machine, for running direri-agent (or the
// desktop app) by hand without the product's server.
//
//   direri-local-stack [--address HOST:PORT] [--max-payload BYTES] [--demo [--demo-user ID]]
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
// With --demo it also scripts the fake API for a session that needs no model (GetWorkflow
// answers a two-step demo workflow, GetModels a small catalogue, UpsertHistory accepts saves)
// and plays the user's phone (user id "demo-user", or --demo-user): it prints every event of the
// user's account and session subjects in one line, sends each line typed on its standard input
// as the answer to the waiting question, and "/end" asks the session to end.
//
// Run the agent with the environment "local" and the access token "test-token". Port 6000 must
// be free, or start both from one shell under `testkit/run_in_private_network sh -c '...'`.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/task_group.h"
#include "base/text.h"
#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"

namespace {

constexpr std::string_view kUsage =
    "usage: direri-local-stack [--address HOST:PORT] [--max-payload BYTES] [--demo [--demo-user "
    "ID]]\n";
// The longest typed line the phone takes; the rest of a longer line is dropped.
constexpr std::size_t kMaxTypedLine = 64 * 1024;

[[noreturn]] void Usage(int status) {
  (status == 0 ? std::cout : std::cerr) << kUsage;
  std::exit(status);
}

void PrintLine(std::string_view line) {
  std::cout << base::PrintableOutputLine(line) << std::flush;
}

// Hands each line of standard input to the phone until the input ends or `ctx` does.
void ReadTypedLines(const base::Context& ctx, testkit::DemoPhone& phone) {
  std::string pending;
  bool overlong = false;
  char chunk[4096];
  while (!ctx.Done()) {
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&input, 1, 200);
    if (ready <= 0) continue;
    const ssize_t size = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (size <= 0) return;
    for (ssize_t i = 0; i < size; ++i) {
      if (chunk[i] != '\n') {
        if (pending.size() < kMaxTypedLine) {
          pending += chunk[i];
        } else {
          overlong = true;
        }
        continue;
      }
      if (!pending.empty() && pending.back() == '\r') pending.pop_back();
      if (overlong) PrintLine("phone: the line was cut to its first 65536 bytes");
      if (!pending.empty()) {
        if (auto typed = phone.Type(pending); !typed) {
          PrintLine("phone: " + typed.error().message());
        }
      }
      pending.clear();
      overlong = false;
    }
  }
}

// Signs the phone in to the stack's live channel as a user of its own, without echo.
std::unique_ptr<testkit::DemoPhone> StartPhone(testkit::LocalStack& stack, std::string user_id) {
  std::string host = stack.address().substr(0, stack.address().rfind(':'));
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  auto client = testkit::NatsTestClient::DialWebSocket(stack.port(), host);
  if (!client) throw std::runtime_error("phone: " + client.error().message());
  const auto user = stack.nats().NewUser();
  if (auto signed_in = (*client)->SignIn(user.jwt, user.seed, /*echo=*/false); !signed_in) {
    throw std::runtime_error("phone: " + signed_in.error().message());
  }
  testkit::DemoPhone::Options options;
  options.user_id = std::move(user_id);
  auto phone = testkit::DemoPhone::Start(std::move(*client), std::move(options));
  if (!phone) throw std::runtime_error("phone: " + phone.error().message());
  return std::move(*phone);
}

}  // namespace

int main(int argc, char** argv) {
  testkit::LocalStack::Options options;
  bool demo = false;
  std::string demo_user(testkit::kDemoUserId);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") Usage(0);
    if (arg == "--demo") {
      demo = true;
      continue;
    }
    if (i + 1 >= argc) Usage(2);
    const std::string_view value = argv[++i];
    if (arg == "--address") {
      options.address = std::string(value);
    } else if (arg == "--max-payload") {
      std::int64_t bytes = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
      if (error != std::errc() || end != value.data() + value.size() || bytes <= 0) Usage(2);
      options.nats.max_payload = bytes;
    } else if (arg == "--demo-user") {
      demo_user = std::string(value);
      if (demo_user.empty() || demo_user.find_first_of(".*> \t\r\n") != std::string::npos) {
        Usage(2);
      }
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
    std::unique_ptr<testkit::DemoPhone> phone;
    base::TaskGroup typing;
    if (demo) {
      testkit::ScriptDemo(stack.api());
      phone = StartPhone(stack, demo_user);
      std::cout << "demo: workflow \"" << testkit::kDemoWorkflowId << "\" for user \"" << demo_user
                << "\"; start a session with\n"
                << "  echo '{\"accessToken\":\"" << testkit::FakeApiServer::kToken
                << "\",\"env\":\"local\",\"serviceName\":\"demo\",\"userId\":\"" << demo_user
                << "\"}' | direri-agent zeru " << testkit::kDemoWorkflowId
                << " demo-workstation \"Demo Mac\"\n"
                << "demo: the phone prints what the session publishes; type an answer and Enter, "
                   "or /end"
                << std::endl;
      typing.Start([&phone](const base::Context& ctx) { ReadTypedLines(ctx, *phone); });
    }
    int signal = 0;
    sigwait(&stop_signals, &signal);
    typing.Cancel();
    typing.Wait();
    phone.reset();
    std::cout << "direri-local-stack stopping" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "direri-local-stack: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
