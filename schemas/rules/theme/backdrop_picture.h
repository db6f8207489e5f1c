#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

// Rules for the WebP picture behind a theme's backdrop: what a reader accepts, and how the
// `direri themes` commands fit a picture into those limits.

namespace rules::theme {

inline constexpr std::size_t kMinBackdropBytes = 12;
inline constexpr std::size_t kMaxBackdropBytes = 1 << 20;  // 1 MiB
inline constexpr std::uint32_t kMaxBackdropSide = 3840;

// The WebP qualities tried in turn until the picture fits in kMaxBackdropBytes.
inline constexpr std::array<int, 5> kBackdropQualities = {84, 74, 62, 50, 38};

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The canvas size from a WebP file's header (simple lossy, lossless or extended form), as
// libwebp reads it; fails on anything that is not a WebP file.
base::Result<PictureSize> ReadWebpSize(std::string_view bytes);

// Whether a reader accepts a backdrop picture: a WebP file of kMinBackdropBytes to
// kMaxBackdropBytes whose longer side is at most kMaxBackdropSide pixels.
base::Result<PictureSize> CheckBackdropPicture(std::string_view bytes);

// The size a picture is scaled down to before compression: unchanged when its longer side is at
// most kMaxBackdropSide, otherwise that side becomes kMaxBackdropSide and the other keeps the
// aspect ratio (rounded, at least 1).
PictureSize ScaledBackdropSize(PictureSize size);

// Compresses a picture with `encode` at each of kBackdropQualities in turn and returns the first
// result that fits in kMaxBackdropBytes. An encoding error is passed on; when no quality fits it
// fails with "backdrop image still exceeds 1024 KiB after WebP compression".
base::Result<std::string> CompressBackdrop(
    const std::function<base::Result<std::string>(int quality)>& encode);

// The name a backdrop picture is uploaded under: the file's base name with its extension
// replaced by ".webp" (added when it has none).
std::string BackdropUploadName(std::string_view file_name);

}  // namespace rules::theme
