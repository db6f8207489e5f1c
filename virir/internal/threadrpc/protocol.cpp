#include "virir/internal/threadrpc/protocol.h"

#include <fmt/format.h>

#include "base/go_format.h"

namespace threadrpc {

std::string EncodeFrame(std::string_view payload) {
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(kLengthBytes + payload.size());
  frame.push_back(static_cast<char>(size >> 24));
  frame.push_back(static_cast<char>(size >> 16));
  frame.push_back(static_cast<char>(size >> 8));
  frame.push_back(static_cast<char>(size));
  frame.append(payload);
  return frame;
}

base::Result<std::optional<std::string>> FrameBuffer::Next() {
  if (pending() < kLengthBytes) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
  const std::size_t size = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) |
                           (std::size_t{p[2]} << 8) | std::size_t{p[3]};
  if (size > kMaxFrame) {
    return base::Fail(kProtocolError,
                      fmt::format("a frame of {} bytes exceeds the limit of {}", size, kMaxFrame));
  }
  if (pending() - kLengthBytes < size) return std::nullopt;
  std::string frame = buffer_.substr(start_ + kLengthBytes, size);
  start_ += kLengthBytes + size;
  // Drop what was handed out once it makes up most of the buffer.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return frame;
}

v1::Reply ProtocolErrorReply(const v1::Request& request, std::string text) {
  v1::Reply reply;
  reply.set_method(request.method());
  reply.set_seq(request.seq());
  reply.set_error(std::move(text));
  reply.set_protocol_error(true);
  return reply;
}

std::string UnknownMethodText(std::string_view method) {
  return "unknown method " + base::Quote(method);
}

std::string UnsupportedVersionText(std::uint32_t version) {
  return fmt::format("unsupported protocol version {} (this socket speaks version {})", version,
                     kVersion);
}

}  // namespace threadrpc
