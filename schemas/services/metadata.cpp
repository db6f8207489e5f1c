#include "schemas/services/metadata.h"

#include <algorithm>

#include "base/go_format.h"

namespace services {

namespace {

constexpr std::string_view kBinarySuffix = "-bin";

}  // namespace

bool IsSendableMetadataKey(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
  });
}

bool IsSendableMetadataValue(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

base::Result<void> CheckMetadata(const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [key, value] : pairs) {
    if (!IsSendableMetadataKey(key)) {
      return base::Fail("metadata key " + base::Quote(key) + " cannot be sent");
    }
    if (!key.ends_with(kBinarySuffix) && !IsSendableMetadataValue(value)) {
      return base::Fail("metadata " + base::Quote(key) + " holds a character that cannot be sent");
    }
  }
  return {};
}

}  // namespace services
