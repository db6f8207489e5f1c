#pragma once

// Bytes as tests write and compare them: hexadecimal text, a message's wire bytes, and its
// canonical JSON. For tests and fuzz targets only; a malformed argument throws, which the test
// reports as a failure.

#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/hex.h"

namespace testkit {

// `bytes` in lower-case hexadecimal, two digits a byte ("0a04").
inline std::string ToHex(std::string_view bytes) {
  return base::HexEncode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The bytes written as pairs of hexadecimal digits of either case in `hex`.
inline std::string FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = base::HexDigitValue(hex[i]);
    const int low = base::HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("not a hex digit in " + std::string(hex));
    bytes.push_back(static_cast<char>(high << 4 | low));
  }
  return bytes;
}

// A message's wire bytes as lower-case hex pairs separated by spaces ("0a 04 ...").
inline std::string WireHex(const google::protobuf::Message& message) {
  const std::string hex = ToHex(message.SerializeAsString());
  std::string spaced;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (i > 0) spaced.push_back(' ');
    spaced.append(hex, i, 2);
  }
  return spaced;
}

// A message's canonical JSON, compact unless `options` say otherwise.
inline std::string Json(const google::protobuf::Message& message,
                        const google::protobuf::util::JsonPrintOptions& options = {}) {
  std::string json;
  const auto status = google::protobuf::util::MessageToJsonString(message, &json, options);
  if (!status.ok()) throw std::runtime_error("no JSON for the message: " + status.ToString());
  return json;
}

}  // namespace testkit
