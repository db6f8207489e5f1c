#include "schemas/rules/theme/backdrop_picture.h"

#include <fmt/format.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>

namespace rules::theme {

base::Result<PictureSize> ReadWebpSize(std::string_view bytes) {
  int width = 0;
  int height = 0;
  if (WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &width,
                  &height) == 0) {
    return base::Fail("not a WebP file");
  }
  if (width <= 0 || height <= 0) return base::Fail("WebP image has no pixels");
  return PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

base::Result<PictureSize> CheckBackdropPicture(std::string_view bytes) {
  if (bytes.size() < kMinBackdropBytes) {
    return base::Fail(fmt::format("backdrop picture is {} bytes, fewer than {}", bytes.size(),
                                  kMinBackdropBytes));
  }
  if (bytes.size() > kMaxBackdropBytes) {
    return base::Fail(fmt::format("backdrop picture is {} bytes, more than 1 MiB", bytes.size()));
  }
  auto size = ReadWebpSize(bytes);
  if (!size) return base::Wrap(size, "backdrop picture");
  if (std::max(size->width, size->height) > kMaxBackdropSide) {
    return base::Fail(
        fmt::format("backdrop picture is {}x{} pixels, more than {} on its longer side",
                    size->width, size->height, kMaxBackdropSide));
  }
  return size;
}

PictureSize ScaledBackdropSize(PictureSize size) {
  const std::uint32_t longer = std::max(size.width, size.height);
  if (longer <= kMaxBackdropSide) return size;
  const auto scale = [&](std::uint32_t side) {
    const double scaled = std::round(static_cast<double>(side) * kMaxBackdropSide / longer);
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(scaled));
  };
  return {scale(size.width), scale(size.height)};
}

base::Result<std::string> CompressBackdrop(
    const std::function<base::Result<std::string>(int quality)>& encode) {
  for (const int quality : kBackdropQualities) {
    auto encoded = encode(quality);
    if (!encoded) return encoded;
    if (encoded->size() <= kMaxBackdropBytes) return encoded;
  }
  return base::Fail(fmt::format("backdrop image still exceeds {} KiB after WebP compression",
                                kMaxBackdropBytes / 1024));
}

std::string BackdropUploadName(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  return std::string(base) + ".webp";
}

}  // namespace rules::theme
