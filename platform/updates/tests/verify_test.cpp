#include <gtest/gtest.h>

#include "base/base64.h"
#include "platform/updates/tests/test_signing.h"
#include "platform/updates/verify.h"

namespace platform::updates {
namespace {

using testing::DigestOf;
using testing::SigningKey;

TEST(UpdateVerify, AcceptsOnlyTheSignedDigestUnderTheConfiguredKey) {
  const SigningKey key, other;
  const std::string archive = "the archive's bytes";
  const auto item = testing::SignedItem(key, archive, "https://x/a", 2);
  const auto public_key = key.PublicKey();
  EXPECT_TRUE(VerifyArchive(DigestOf(archive), item.sha256, item.signature, public_key));

  // Tampered archive: the digest no longer matches the feed.
  auto tampered =
      VerifyArchive(DigestOf("the archive's bytez"), item.sha256, item.signature, public_key);
  ASSERT_FALSE(tampered);
  EXPECT_TRUE(tampered.error().Is(kNotAuthentic));
  EXPECT_EQ(tampered.error().message(), "update archive checksum does not match the feed");

  // A feed rewritten for another archive, signed by someone else or not at all.
  const std::string forged = "someone else's archive";
  const auto forged_item = testing::SignedItem(other, forged, "https://x/a", 2);
  for (const std::string& signature :
       {forged_item.signature, std::string(64, '\0'), std::string(), item.signature}) {
    auto result = VerifyArchive(DigestOf(forged), forged_item.sha256, signature, public_key);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "update signature does not verify");
  }
}

TEST(UpdateVerify, PublicKeyIs32BytesOfBase64) {
  const SigningKey key;
  auto parsed = ParsePublicKey(key.PublicKeyBase64());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, key.PublicKey());
  for (const char* bad : {"", "AAAA", "not base64!"}) EXPECT_FALSE(ParsePublicKey(bad)) << bad;
}

}  // namespace
}  // namespace platform::updates
