#pragma once

// The JSON-RPC messages that the Codex app server and its client exchange, one compact JSON
// object per line: responses, notifications and the server's own requests, told apart by the
// members present. Messages carry no "jsonrpc" member.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace codexappserver {

// Wire names of the app server's protocol.
namespace wire {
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

  // A request of the server: both an id and a method.
  bool IsRequest() const { return !ID.empty() && !Method.empty(); }
  // A response: an id and no method.
  bool IsResponse() const { return !ID.empty() && Method.empty(); }
};

// Reads one line: a JSON object (nested at most entities::json::kMaxDepth deep); other members
// are ignored. A line that is no such object fails.
base::Result<Message> DecodeMessage(std::string_view line);
// One compact JSON object without a line end; empty members are left out.
std::string EncodeMessage(const Message& message);

}  // namespace codexappserver
