#pragma once

// The JSON-RPC 2.0 messages of the agent client protocol, one compact JSON object per line:
// requests, responses and notifications in both directions, told apart by the members present.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace acp {

// The error of a response; as an error text, its message alone.
struct RPCError {
  std::int64_t Code = 0;
  std::string Message;
};

struct Message {
  std::string ID;  // raw JSON, empty when absent (a number stays a number)
  std::string Method;
  std::string Params;  // raw JSON, empty when absent
  std::string Result;  // raw JSON, empty when absent
  std::optional<RPCError> Error;
  // Not on the wire: the message's place among the agent's notifications and requests (1 for
  // the first the client read), so that an owner can tell what arrived before a response.
  std::uint64_t Sequence = 0;

  // A request: both an id and a method.
  bool IsRequest() const { return !ID.empty() && !Method.empty(); }
  // A response: an id and no method.
  bool IsResponse() const { return !ID.empty() && Method.empty(); }
};

// Reads one line: a JSON object (nested at most entities::json::kMaxDepth deep); other members,
// "jsonrpc" included, are ignored. A line that is no such object fails.
base::Result<Message> DecodeMessage(std::string_view line);
// One compact JSON object with "jsonrpc": "2.0", without a line end; empty members left out.
std::string EncodeMessage(const Message& message);

}  // namespace acp
