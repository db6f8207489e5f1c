// A command run by a coding thread, as the token socket's tests start it: asks the socket given
// as the first argument for the current token and prints "token=<token>", or
// "error=<kind>:<text>" when the call fails. With "--orphan" it first leaves its parent behind:
// it forks, the first process exits at once, and the second calls only after it has been
// re-parented, so that it no longer descends from whoever started it.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "tokenhost/token_socket.pb.h"
#include "virir/internal/threadrpc/client.h"
#include "virir/internal/threadrpc/protocol.h"
#include "virir/internal/tokenhost/token_socket.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: token_peer <socket> [--orphan]\n");
    return 2;
  }
  const std::string path = argv[1];
  if (argc > 2 && std::string_view(argv[2]) == "--orphan") {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return 3;
    if (child > 0) return 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::getppid() == parent) {
      if (std::chrono::steady_clock::now() > give_up) return 4;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  auto result = threadrpc::Call(base::Context(), path, tokenhost::kTokenCurrent,
                                tokenhost::v1::CurrentArgs().SerializeAsString(),
                                std::chrono::seconds(15), std::chrono::seconds(15));
  if (result) {
    tokenhost::v1::CurrentReply reply;
    if (!reply.ParseFromString(*result)) {
      std::printf("error=undecodable reply\n");
      return 0;
    }
    std::printf("token=%s\n", reply.token().c_str());
    return 0;
  }
  const base::Error& error = result.error();
  const char* kind = error.Is(threadrpc::kConnectionEnded) ? "ended"
                     : error.Is(threadrpc::kRemoteError)   ? "remote"
                     : error.Is(threadrpc::kConnectFailed) ? "connect"
                     : error.Is(threadrpc::kProtocolError) ? "protocol"
                                                           : "other";
  std::printf("error=%s:%s\n", kind, error.message().c_str());
  return 0;
}
