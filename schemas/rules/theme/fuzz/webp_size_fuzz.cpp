// Backdrop pictures from outside bytes: reading a WebP header never reads past the input and
// never reports an empty picture.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/theme/backdrop_picture.h"

using namespace rules::theme;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto picture = ReadWebpSize(bytes); picture) {
    if (picture->width == 0 || picture->height == 0) std::abort();
  }
  if (const auto checked = CheckBackdropPicture(bytes); checked) {
    if (size < kMinBackdropBytes || size > kMaxBackdropBytes) std::abort();
    if (checked->width > kMaxBackdropSide || checked->height > kMaxBackdropSide) std::abort();
  }
  const auto scaled = ScaledBackdropSize(
      {static_cast<std::uint32_t>(size * 977), static_cast<std::uint32_t>(size | 1)});
  if (scaled.width > kMaxBackdropSide || scaled.height > kMaxBackdropSide) std::abort();
  return 0;
}
