// Reads arbitrary bytes as frames from the live channel's server: splitting never crashes, the
// pieces and the unfinished rest cover the bytes in order, and every piece goes through the
// readers of INFO and MSG without harm. The same bytes cut into WebSocket messages (of sizes the
// bytes themselves choose) come out of the reassembler in order, as whole pieces only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "virir/internal/networking/nats_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const networking::NATSPieces split = networking::splitNATSMessages(bytes);
  std::size_t offset = 0;
  for (const std::string_view piece : split.pieces) {
    if (piece.empty() || piece.data() != bytes.data() + offset) std::abort();
    offset += piece.size();
    (void)networking::parseServerInfo(base::TrimSpace(piece));
    const auto payload = networking::natsMessagePayload(piece);
    if (payload && (payload->data() < piece.data() ||
                    payload->data() + payload->size() > piece.data() + piece.size())) {
      std::abort();
    }
  }
  if (!split.rest.empty() && split.rest.data() != bytes.data() + offset) std::abort();
  if (offset + split.rest.size() != bytes.size()) std::abort();
  if (split.whole_size != 0 && split.whole_size <= split.rest.size()) std::abort();

  networking::NATSReassembler reassembler;
  std::string joined;
  for (std::size_t at = 0; at < size;) {
    const std::size_t length = std::min<std::size_t>(1 + data[at] % 64, size - at);
    const std::string whole = reassembler.Push(std::string(bytes.substr(at, length)));
    if (!whole.empty() && !networking::splitNATSMessages(whole).rest.empty()) std::abort();
    joined += whole;
    at += length;
  }
  if (joined.size() + reassembler.pending() != size || !bytes.starts_with(joined)) std::abort();
  return 0;
}
