#include "virir/cli/threadcontent/call.h"

#include <fmt/format.h>

#include <cstdlib>

#include "virir/internal/threadrpc/client.h"
#include "virir/internal/threadrpc/protocol.h"
#include "virir/internal/tokenhost/token_socket.h"

namespace threadcontent {

base::Result<std::string> call(const base::Context& ctx, std::string_view method,
                               std::string argument) {
  const char* path = std::getenv(kTokenSocketVariable);
  if (path == nullptr || *path == '\0') return base::Fail(std::string(kOutsideThreadText));
  auto result =
      threadrpc::Call(ctx, path, method, std::move(argument), kConnectTimeout, kCallTimeout);
  if (!result && result.error().Is(threadrpc::kConnectFailed)) {
    return std::unexpected(result.error().Wrap("the coding thread doesn't answer"));
  }
  return result;
}

base::Result<OpenReply> ask(const base::Context& ctx, std::string_view kind,
                            std::string_view history_id, std::vector<std::string> values) {
  OpenArgs args{std::string(kind), std::string(history_id), std::move(values)};
  auto result = call(ctx, tokenhost::kContentOpen, Encode(args));
  if (!result) return std::unexpected(result.error());
  return DecodeOpenReply(*result);
}

base::Result<pubsub::v1::ChannelEvent> SealEvent(const base::Context& ctx,
                                                 const pubsub::v1::ChannelEvent& event) {
  std::string bytes;
  if (!event.SerializeToString(&bytes)) return base::Fail("cannot encode pubsub.v1.ChannelEvent");
  auto result = call(ctx, tokenhost::kContentSeal, Encode(SealArgs{std::move(bytes)}));
  if (!result) return std::unexpected(result.error());
  auto reply = DecodeSealReply(*result);
  if (!reply) return std::unexpected(reply.error());
  pubsub::v1::ChannelEvent sealed;
  if (!sealed.ParseFromString(reply->Event)) {
    return base::Fail("cannot decode pubsub.v1.ChannelEvent");
  }
  return sealed;
}

base::Result<pubsub::v1::ChannelEvent> OpenEvent(const base::Context& ctx,
                                                 const pubsub::v1::ChannelEvent& event) {
  std::string bytes;
  if (!event.SerializeToString(&bytes)) return base::Fail("cannot encode pubsub.v1.ChannelEvent");
  auto reply = ask(ctx, kinds::kChannelEvent, "", {std::move(bytes)});
  if (!reply) return std::unexpected(reply.error());
  if (reply->Values.size() != 1) {
    return base::Fail(fmt::format("the coding thread opened {} of 1 values", reply->Values.size()));
  }
  pubsub::v1::ChannelEvent opened;
  if (!opened.ParseFromString(reply->Values[0])) {
    return base::Fail("cannot decode pubsub.v1.ChannelEvent");
  }
  return opened;
}

}  // namespace threadcontent
