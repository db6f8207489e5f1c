#include "virir/internal/tokenhost/token_socket.h"

#include "tokenhost/token_socket.pb.h"
#include "virir/internal/threadrpc/socket_path.h"

namespace tokenhost {

base::Result<std::string> SocketPath(std::string_view history_id) {
  return threadrpc::SocketPath(threadrpc::kTokenKind, history_id);
}

base::Result<std::unique_ptr<threadrpc::Server>> Serve(const std::string& path, Current current,
                                                       Opener open, Sealer seal,
                                                       const base::Context& context) {
  if (!current || !open || !seal) {
    return base::Fail("current, open and seal callbacks are required");
  }

  threadrpc::Server::Handlers handlers;
  handlers[std::string(kTokenCurrent)] = [current = std::move(current)](
                                             const base::Context& ctx,
                                             std::string) -> base::Result<std::string> {
    // The argument is an empty record; whatever it holds is not read.
    auto token = current(ctx.WithTimeout(kCallTimeout));
    if (!token) return std::unexpected(token.error());
    v1::CurrentReply reply;
    reply.set_token(std::move(*token));
    return reply.SerializeAsString();
  };
  handlers[std::string(kContentSeal)] = [seal = std::move(seal)](
                                            const base::Context& ctx,
                                            std::string argument) -> base::Result<std::string> {
    auto args = threadcontent::DecodeSealArgs(argument);
    if (!args) return std::unexpected(args.error());
    auto reply = seal(ctx.WithTimeout(kCallTimeout), *args);
    if (!reply) return std::unexpected(reply.error());
    return threadcontent::Encode(*reply);
  };
  handlers[std::string(kContentOpen)] = [open = std::move(open)](
                                            const base::Context& ctx,
                                            std::string argument) -> base::Result<std::string> {
    auto args = threadcontent::DecodeOpenArgs(argument);
    if (!args) return std::unexpected(args.error());
    auto reply = open(ctx.WithTimeout(kCallTimeout), *args);
    if (!reply) return std::unexpected(reply.error());
    return threadcontent::Encode(*reply);
  };

  threadrpc::Server::Options options;
  options.context = context;
  return threadrpc::Server::Serve(path, std::move(handlers), std::move(options));
}

}  // namespace tokenhost
