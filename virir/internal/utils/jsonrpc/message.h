#pragma once

// JSON-RPC messages as coding CLIs exchange them over standard input and output, one compact
// JSON object per line: requests, responses and notifications in both directions, told apart by
// the members present. `Framing` holds what differs between the programs that speak them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace jsonrpc {

// The members of a message.
namespace wire {
inline constexpr std::string_view kJSONRPC = "jsonrpc";
inline constexpr std::string_view kJSONRPCVersion = "2.0";
inline constexpr std::string_view kID = "id";
inline constexpr std::string_view kMethod = "method";
inline constexpr std::string_view kParams = "params";
inline constexpr std::string_view kResult = "result";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kCode = "code";
inline constexpr std::string_view kMessage = "message";
}  // namespace wire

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
  // Not on the wire: the message's place among the peer's notifications and requests (1 for
  // the first the client read), so that an owner can tell what arrived before a response.
  std::uint64_t Sequence = 0;

  // A request: both an id and a method.
  bool IsRequest() const { return !ID.empty() && !Method.empty(); }
  // A response: an id and no method.
  bool IsResponse() const { return !ID.empty() && Method.empty(); }
};

// How one program frames its messages.
struct Framing {
  // What a line that is no object fails to read into: "json: cannot unmarshal <kind> into
  // <target>".
  std::string_view target;
  // Every line written carries "jsonrpc": "2.0".
  bool version_member = false;
  // A null "id" reads as no id (otherwise as the raw "null").
  bool null_id_is_absent = false;
};

// Reads one line: a JSON object (nested at most entities::json::kMaxDepth deep); other members,
// "jsonrpc" included, are ignored. A line that is no such object fails.
base::Result<Message> DecodeMessage(std::string_view line, const Framing& framing);
// One compact JSON object without a line end; empty members left out.
std::string EncodeMessage(const Message& message, const Framing& framing);

}  // namespace jsonrpc
