// Opens arbitrary bytes as a sealed payload with a fixed reply key. Input: one byte n, then n
// bytes of request id (fewer when the input ends), then the rest as a serialized
// `pubsub.v1.SealedPayload`. Whatever the bytes, opening fails cleanly or yields a location.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/hpke/device_location.h"
#include "schemas/rules/hpke/sealed_payload.h"

namespace {

// The reply key the seeds were sealed to.
const rules::hpke::KeyPair& ReplyKey() {
  static const rules::hpke::KeyPair key = [] {
    auto derived = rules::hpke::DeriveKeyPair("fuzz reply key: 32 bytes or more");
    if (!derived) std::abort();
    return std::move(*derived);
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t id_size =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
  const std::string_view request_id = input.substr(1, id_size);
  const std::string_view payload_bytes = input.substr(1 + id_size);

  pubsub::v1::DeviceLocationResult result;
  if (!result.mutable_precise()->ParseFromArray(payload_bytes.data(),
                                                static_cast<int>(payload_bytes.size()))) {
    return 0;
  }
  auto opened = rules::hpke::OpenPayload(result.precise(), ReplyKey().private_key, request_id);
  auto location = rules::hpke::OpenDeviceLocation(result, ReplyKey().private_key, request_id);
  // Both read the same bytes: they must agree on whether the payload opens.
  const bool decode_failed =
      !location && std::string_view(location.error().message()).starts_with("decode ");
  if (opened.has_value() != (location.has_value() || decode_failed)) std::abort();
  return 0;
}
