#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "threadrpc/threadrpc.pb.h"

// The framing and messages of the thread-socket protocol (see threadrpc.proto).
namespace threadrpc {

// The protocol version this build speaks and answers.
inline constexpr std::uint32_t kVersion = 1;

// The largest frame either end accepts: a longer one ends the connection.
inline constexpr std::size_t kMaxFrame = 64u << 20;

// Bytes of the big-endian length in front of every frame.
inline constexpr std::size_t kLengthBytes = 4;

// Kinds of failed calls, for callers that word them (the client's errors carry one of these).
// The socket could not be reached.
inline constexpr base::ErrorKind kConnectFailed{"thread socket unreachable"};
// The connection ended while the call waited for its reply: what a refused peer sees.
inline constexpr base::ErrorKind kConnectionEnded{"thread socket connection ended"};
// The method ran and failed; the error text is the method's own.
inline constexpr base::ErrorKind kRemoteError{"thread socket method failed"};
// The protocol itself failed: unknown method, undecodable message, other version, oversized
// frame.
inline constexpr base::ErrorKind kProtocolError{"thread socket protocol error"};

// The four length bytes followed by the payload. The payload must not exceed kMaxFrame.
std::string EncodeFrame(std::string_view payload);

// Splits a byte stream into frames. Bytes are appended as they arrive; Next gives the complete
// frames one by one.
class FrameBuffer {
 public:
  void Append(std::string_view bytes) { buffer_.append(bytes); }

  // The next complete frame's payload, nothing while the frame is still incomplete, or an error
  // (kProtocolError) when the frame announces more than kMaxFrame bytes: the stream cannot be
  // trusted past that point and the connection must end.
  base::Result<std::optional<std::string>> Next();

  // Bytes received but not yet handed out.
  std::size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

// What the server makes of one request frame: the request to run, or the reply that answers it
// at once (a protocol error).
struct Decoded {
  std::optional<v1::Request> request;
  std::optional<v1::Reply> reply;
};

// Decodes a request frame and checks its version. `known_method` tells whether the socket offers
// a method; an unknown one is answered with "unknown method %q".
template <typename KnownMethod>
Decoded DecodeRequest(std::string_view frame, const KnownMethod& known_method);

// A reply with `protocol_error` set.
v1::Reply ProtocolErrorReply(const v1::Request& request, std::string text);

// Protocol error texts.
std::string UnknownMethodText(std::string_view method);
std::string UnsupportedVersionText(std::uint32_t version);
inline constexpr std::string_view kUndecodableRequestText = "undecodable request";

template <typename KnownMethod>
Decoded DecodeRequest(std::string_view frame, const KnownMethod& known_method) {
  Decoded decoded;
  v1::Request request;
  if (!request.ParseFromArray(frame.data(), static_cast<int>(frame.size()))) {
    decoded.reply = ProtocolErrorReply(request, std::string(kUndecodableRequestText));
    decoded.reply->clear_method();
    decoded.reply->clear_seq();
    return decoded;
  }
  if (request.version() != kVersion) {
    decoded.reply = ProtocolErrorReply(request, UnsupportedVersionText(request.version()));
  } else if (!known_method(request.method())) {
    decoded.reply = ProtocolErrorReply(request, UnknownMethodText(request.method()));
  } else {
    decoded.request = std::move(request);
  }
  return decoded;
}

}  // namespace threadrpc
