#pragma once

// The JSON-RPC 2.0 messages of the agent client protocol, one compact JSON object per line:
// requests, responses and notifications in both directions, told apart by the members present.

#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/utils/jsonrpc/message.h"

namespace acp {

// The error of a response; as an error text, its message alone.
using RPCError = jsonrpc::RPCError;

// A request has both an id and a method; a response an id and no method. `Sequence` is the
// message's place among the agent's notifications and requests.
using Message = jsonrpc::Message;

// How agents frame their messages: "jsonrpc": "2.0" on every line; a null id is no id.
inline constexpr jsonrpc::Framing kFraming{
    .target = "an ACP message",
    .version_member = true,
    .null_id_is_absent = true,
};

// Reads one line: a JSON object (nested at most entities::json::kMaxDepth deep); other members,
// "jsonrpc" included, are ignored. A line that is no such object fails.
base::Result<Message> DecodeMessage(std::string_view line);
// One compact JSON object with "jsonrpc": "2.0", without a line end; empty members left out.
std::string EncodeMessage(const Message& message);

}  // namespace acp
