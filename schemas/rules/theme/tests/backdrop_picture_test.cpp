#include "schemas/rules/theme/backdrop_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rules::theme {
namespace {

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(THEME_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ReadWebpSize, ReadsEveryHeaderForm) {
  const std::pair<const char*, PictureSize> cases[] = {
      {"lossy_37x21.webp", {37, 21}},     // "VP8 "
      {"lossless_37x21.webp", {37, 21}},  // "VP8L"
      {"alpha_37x21.webp", {37, 21}},     // "VP8X"
      {"lossless_3841x2.webp", {3841, 2}}, {"lossless_2x3840.webp", {2, 3840}},
  };
  for (const auto& [name, size] : cases) {
    const auto got = ReadWebpSize(ReadData(name));
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().message();
    EXPECT_EQ(*got, size) << name;
  }
}

TEST(ReadWebpSize, RefusesDamagedHeaders) {
  const std::string lossy = ReadData("lossy_37x21.webp");
  const std::string lossless = ReadData("lossless_37x21.webp");
  const std::string extended = ReadData("alpha_37x21.webp");
  std::string png_riff = lossy;
  png_riff.replace(8, 4, "WAVE");
  std::string inter_frame = lossy;
  inter_frame[20] = static_cast<char>(inter_frame[20] | 1);
  std::string bad_start_code = lossy;
  bad_start_code[24] = 0;
  std::string bad_signature = lossless;
  bad_signature[20] = 0x2e;
  std::string unknown_chunk = lossy;
  unknown_chunk.replace(12, 4, "ALPH");
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not RIFF", "\x89PNG\r\n\x1a\n" + std::string(40, '\0')},
      {"other RIFF", png_riff},
      {"header only", lossy.substr(0, 12)},
      {"lossy cut short", lossy.substr(0, 29)},
      {"lossless cut short", lossless.substr(0, 24)},
      {"extended cut short", extended.substr(0, 29)},
      {"inter frame", inter_frame},
      {"lossy start code", bad_start_code},
      {"lossless signature", bad_signature},
      {"unknown first chunk", unknown_chunk},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(ReadWebpSize(bytes).has_value()) << name;
  }
}

TEST(CheckBackdropPicture, SizeAndSideLimits) {
  EXPECT_TRUE(CheckBackdropPicture(ReadData("lossless_2x3840.webp")).has_value());
  const auto wide = CheckBackdropPicture(ReadData("lossless_3841x2.webp"));
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().message(),
            "backdrop picture is 3841x2 pixels, more than 3840 on its longer side");

  // Trailing bytes after the image are allowed up to 1 MiB in all, and not a byte more.
  std::string padded = ReadData("lossy_37x21.webp");
  padded.resize(kMaxBackdropBytes, '\0');
  EXPECT_TRUE(CheckBackdropPicture(padded).has_value());
  padded.push_back('\0');
  EXPECT_EQ(CheckBackdropPicture(padded).error().message(),
            "backdrop picture is 1048577 bytes, more than 1 MiB");

  EXPECT_EQ(CheckBackdropPicture(std::string("RIFF\0\0\0\0WEB", 11)).error().message(),
            "backdrop picture is 11 bytes, fewer than 12");
  EXPECT_EQ(CheckBackdropPicture(std::string(12, 'x')).error().message(),
            "backdrop picture: not a WebP file");
}

TEST(ScaledBackdropSize, KeepsAspectRatioBelowTheLimit) {
  EXPECT_EQ(ScaledBackdropSize({3840, 2160}), (PictureSize{3840, 2160}));
  EXPECT_EQ(ScaledBackdropSize({7680, 4320}), (PictureSize{3840, 2160}));
  EXPECT_EQ(ScaledBackdropSize({3000, 5000}), (PictureSize{2304, 3840}));
  EXPECT_EQ(ScaledBackdropSize({100000, 1}), (PictureSize{3840, 1}));
}

TEST(CompressBackdrop, TriesQualitiesInTurn) {
  std::vector<int> tried;
  const auto encode_at = [&](std::size_t fits_from) {
    return [&tried, fits_from](int quality) -> base::Result<std::string> {
      tried.push_back(quality);
      return std::string(
          quality <= static_cast<int>(fits_from) ? kMaxBackdropBytes : kMaxBackdropBytes + 1, 'w');
    };
  };
  const auto fits = CompressBackdrop(encode_at(62));
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->size(), kMaxBackdropBytes);
  EXPECT_EQ(tried, (std::vector<int>{84, 74, 62}));

  tried.clear();
  const auto never = CompressBackdrop(encode_at(0));
  ASSERT_FALSE(never.has_value());
  EXPECT_EQ(never.error().message(),
            "backdrop image still exceeds 1024 KiB after WebP compression");
  EXPECT_EQ(tried, (std::vector<int>{84, 74, 62, 50, 38}));

  const auto broken =
      CompressBackdrop([](int) -> base::Result<std::string> { return base::Fail("no encoder"); });
  EXPECT_EQ(broken.error().message(), "no encoder");
}

TEST(BackdropUploadName, ReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"harbour.png", "harbour.webp"},     {"harbour.photo.JPG", "harbour.photo.webp"},
      {"harbour", "harbour.webp"},         {"/home/me/Pictures/sea.heic", "sea.webp"},
      {"..\\evil\\name.png", "name.webp"}, {".hidden", ".hidden.webp"},
      {"already.webp", "already.webp"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(BackdropUploadName(in), out) << in;
}

}  // namespace
}  // namespace rules::theme
