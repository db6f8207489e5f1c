#include "schemas/rules/media/sha256_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace rules::media {
namespace {

TEST(Sha256Hex, DigestsMatchTheStandardVectors) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  Sha256Hasher parts;
  parts.Update("a");
  parts.Update("");
  parts.Update("bc");
  EXPECT_EQ(parts.FinishHex(), Sha256Hex("abc"));
  // The hasher starts over after a digest.
  EXPECT_EQ(parts.FinishHex(), Sha256Hex(""));
}

TEST(Sha256Hex, OnlySixtyFourLowerCaseDigitsAreTheForm) {
  const std::string digest = Sha256Hex("abc");
  EXPECT_TRUE(IsSha256Hex(digest));
  std::string upper = digest;
  upper[0] = 'B';
  EXPECT_FALSE(IsSha256Hex(upper));
  EXPECT_FALSE(IsSha256Hex(digest.substr(1)));
  EXPECT_FALSE(IsSha256Hex(digest + "0"));
  EXPECT_FALSE(IsSha256Hex(std::string(63, 'a') + "g"));
  EXPECT_FALSE(IsSha256Hex(""));
}

}  // namespace
}  // namespace rules::media
