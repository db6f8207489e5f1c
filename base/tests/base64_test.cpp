#include "base/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace base {
namespace {

std::string Encode(std::string_view bytes) {
  return EncodeBase64Url({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(Base64, RoundTripsTheTestVectorsWithPadding) {
  // The vectors of RFC 4648, section 10.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text) << c.text;
    const auto decoded = DecodeBase64(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
  }
  // Line ends are skipped wherever they stand.
  const auto wrapped = DecodeBase64("Zm9v\r\nYmFy\n");
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(std::string(wrapped->begin(), wrapped->end()), "foobar");
}

TEST(Base64, RefusesTextThatIsNotPaddedBase64AtTheFirstBadByte) {
  const struct {
    std::string text;
    std::size_t offset;
  } cases[] = {
      {"/w=h", 3},       // text after padding
      {"Z===", 1},       // padding too early
      {"Zg==x", 4},      // a group after the padding
      {"Zg=", 3},        // a last group cut short
      {"Zm9", 3},        // the same without padding
      {"Zm!v", 2},       // outside the alphabet
      {"-_-_", 0},       // the base64url alphabet
      {"Zm9v Yg==", 4},  // white space other than line ends
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeBase64(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(),
              "illegal base64 data at input byte " + std::to_string(c.offset))
        << c.text;
  }
}

TEST(Base64Url, RoundTripsTheTestVectorsWithoutPadding) {
  // The vectors of RFC 4648, section 10, with the padding left off.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      // The two characters in which base64url differs from base64 ("+" and "/").
      {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.bytes), c.text) << c.text;
    EXPECT_EQ(DecodeBase64Url(c.text), c.bytes) << c.text;
  }
}

TEST(Base64Url, RefusesTextThatIsNotUnpaddedBase64Url) {
  const std::string texts[] = {
      "Zg==",      // padding
      "Zm9v+/8",   // the base64 alphabet
      "Zm9v Yg",   // white space
      " Zm9v",     // white space before
      "Zm9vYg\n",  // a line end
      "Z",         // one character over
      "Zm9vY",     // one character over after full groups
      "Zh",        // unused bits that are not zero
      "Zm9",       // the same with two bytes
      std::string("Zg\0", 3),
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(DecodeBase64Url(text), std::nullopt) << text;
  }
}

TEST(Base64Url, LongInputGoesInPieces) {
  std::vector<std::uint8_t> bytes((3 << 20) + 5);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string text = EncodeBase64Url(bytes);
  EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
  EXPECT_EQ(DecodeBase64Url(text), std::string(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace base
