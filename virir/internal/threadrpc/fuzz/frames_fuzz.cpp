// Bytes a peer writes to a thread socket, as the server and the client read them: split into
// frames, each decoded as a request (and as a reply).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "virir/internal/threadrpc/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  threadrpc::FrameBuffer frames;
  // Arrives in two pieces, as a stream may deliver it.
  frames.Append(bytes.substr(0, size / 2));
  for (int round = 0; round < 2; ++round) {
    for (;;) {
      auto frame = frames.Next();
      if (!frame || !frame->has_value()) break;
      const threadrpc::Decoded decoded = threadrpc::DecodeRequest(
          **frame, [](const std::string& method) { return method == "Token.Current"; });
      if (decoded.request.has_value() == decoded.reply.has_value()) __builtin_trap();
      threadrpc::v1::Reply reply;
      (void)reply.ParseFromString(**frame);
    }
    if (round == 0) frames.Append(bytes.substr(size / 2));
  }
  return 0;
}
