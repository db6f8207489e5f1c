#include "virir/internal/tokenhost/content_records.h"

#include "tokenhost/token_socket.pb.h"

namespace threadcontent {
namespace {

template <typename Message>
base::Result<Message> Parse(std::string_view bytes, std::string_view name) {
  Message message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return base::Fail("undecodable " + std::string(name));
  }
  return message;
}

}  // namespace

std::string Encode(const SealArgs& args) {
  tokenhost::v1::SealArgs message;
  message.set_event(args.Event);
  return message.SerializeAsString();
}

std::string Encode(const SealReply& reply) {
  tokenhost::v1::SealReply message;
  message.set_event(reply.Event);
  return message.SerializeAsString();
}

std::string Encode(const OpenArgs& args) {
  tokenhost::v1::OpenArgs message;
  message.set_kind(args.Kind);
  message.set_history_id(args.HistoryID);
  for (const std::string& value : args.Values) message.add_values(value);
  return message.SerializeAsString();
}

std::string Encode(const OpenReply& reply) {
  tokenhost::v1::OpenReply message;
  for (const std::string& value : reply.Values) message.add_values(value);
  return message.SerializeAsString();
}

base::Result<SealArgs> DecodeSealArgs(std::string_view bytes) {
  auto message = Parse<tokenhost::v1::SealArgs>(bytes, "Content.Seal argument");
  if (!message) return std::unexpected(message.error());
  return SealArgs{std::move(*message->mutable_event())};
}

base::Result<SealReply> DecodeSealReply(std::string_view bytes) {
  auto message = Parse<tokenhost::v1::SealReply>(bytes, "Content.Seal reply");
  if (!message) return std::unexpected(message.error());
  return SealReply{std::move(*message->mutable_event())};
}

base::Result<OpenArgs> DecodeOpenArgs(std::string_view bytes) {
  auto message = Parse<tokenhost::v1::OpenArgs>(bytes, "Content.Open argument");
  if (!message) return std::unexpected(message.error());
  OpenArgs args;
  args.Kind = std::move(*message->mutable_kind());
  args.HistoryID = std::move(*message->mutable_history_id());
  args.Values.assign(message->values().begin(), message->values().end());
  return args;
}

base::Result<OpenReply> DecodeOpenReply(std::string_view bytes) {
  auto message = Parse<tokenhost::v1::OpenReply>(bytes, "Content.Open reply");
  if (!message) return std::unexpected(message.error());
  OpenReply reply;
  reply.Values.assign(message->values().begin(), message->values().end());
  return reply;
}

}  // namespace threadcontent
