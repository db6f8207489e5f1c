#pragma once

// The JSON-RPC messages that the Codex app server and its client exchange, one compact JSON
// object per line: responses, notifications and the server's own requests, told apart by the
// members present. Messages carry no "jsonrpc" member.

#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/utils/jsonrpc/message.h"

namespace codexappserver {

// Wire names of the app server's protocol: the JSON-RPC members.
namespace wire = jsonrpc::wire;

// The error of a response; as an error text, its message alone.
using RPCError = jsonrpc::RPCError;

// A request of the server has both an id and a method; a response an id and no method.
using Message = jsonrpc::Message;

// How the app server frames its messages: no "jsonrpc" member.
inline constexpr jsonrpc::Framing kFraming{
    .target = "Go value of type codexappserver.Message",
    .version_member = false,
    .null_id_is_absent = false,
};

// Reads one line: a JSON object (nested at most entities::json::kMaxDepth deep); other members
// are ignored. A line that is no such object fails.
base::Result<Message> DecodeMessage(std::string_view line);
// One compact JSON object without a line end; empty members are left out.
std::string EncodeMessage(const Message& message);

}  // namespace codexappserver
