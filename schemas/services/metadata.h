#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

// What may travel as call metadata. gRPC checks keys and values only when a call starts, and
// treats a bad one as a programming error that ends the process; every key and value is
// therefore checked here first, once, before anything reaches gRPC.
namespace services {

// Whether gRPC sends `key`: not empty, and only 0-9, a-z, "-", "_" and ".".
bool IsSendableMetadataKey(std::string_view key);

// Whether `value` may be sent under a text key (one not ending in "-bin"): printable ASCII only,
// 0x20 to 0x7E. Under a binary key any bytes may be sent.
bool IsSendableMetadataValue(std::string_view value);

// Checks every pair in order; the first that cannot be sent fails with "metadata key %q cannot
// be sent" or "metadata %q holds a character that cannot be sent" (the key quoted; the value,
// often a secret, never appears).
base::Result<void> CheckMetadata(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace services
