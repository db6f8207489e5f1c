#include "schemas/rules/hpke/sealed_payload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "schemas/rules/hpke/device_location.h"

namespace rules::hpke {
namespace {

using ::testing::StartsWith;

constexpr std::string_view kRequestId = "6f1c2d4e-8a9b-4c3d-9e2f-1a2b3c4d5e6f";

pubsub::v1::DeviceLocationPrecise Location() {
  pubsub::v1::DeviceLocationPrecise location;
  location.set_latitude(52.520008);
  location.set_longitude(13.404954);
  location.set_horizontal_accuracy_meters(35.5);
  return location;
}

pubsub::v1::DeviceLocationResult ResultWith(const pubsub::v1::SealedPayload& precise) {
  pubsub::v1::DeviceLocationResult result;
  result.set_locality("Berlin");
  result.set_time_zone("Europe/Berlin");
  *result.mutable_precise() = precise;
  return result;
}

TEST(SealedPayload, DeviceLocationOpensWithTheReplyKeyAndRequestId) {
  auto reply_key = NewReplyKey();
  ASSERT_TRUE(reply_key.has_value()) << reply_key.error().message();
  ASSERT_EQ(reply_key->public_key.size(), 32u);

  auto sealed = SealDeviceLocation(Location(), reply_key->public_key, kRequestId);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_EQ(sealed->encapsulated_key().size(), 32u);
  EXPECT_EQ(sealed->ciphertext().size(), Location().ByteSizeLong() + kTagSize);

  auto opened = OpenDeviceLocation(ResultWith(*sealed), reply_key->private_key, kRequestId);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->latitude(), 52.520008);
  EXPECT_EQ(opened->longitude(), 13.404954);
  EXPECT_EQ(opened->horizontal_accuracy_meters(), 35.5);

  // A fresh ephemeral key each time: the same value never seals to the same bytes.
  auto again = SealDeviceLocation(Location(), reply_key->public_key, kRequestId);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(again->encapsulated_key(), sealed->encapsulated_key());
}

TEST(SealedPayload, AGivenEphemeralKeySealsReproducibly) {
  auto reply_key = DeriveKeyPair(std::string(32, 'r'));
  auto ephemeral = DeriveKeyPair(std::string(32, 'e'));
  ASSERT_TRUE(reply_key.has_value() && ephemeral.has_value());
  auto first = SealPayload("value", reply_key->public_key, kRequestId, *ephemeral);
  auto second = SealPayload("value", reply_key->public_key, kRequestId, *ephemeral);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->encapsulated_key(), ephemeral->public_key);
  EXPECT_EQ(first->SerializeAsString(), second->SerializeAsString());

  // The sealed form is HPKE's with this system's info and the request id as associated data.
  auto context = SetupBaseR(first->encapsulated_key(), reply_key->private_key,
                            "direri client action result v1");
  ASSERT_TRUE(context.has_value());
  auto opened = context->Open(kRequestId, first->ciphertext());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, "value");
}

TEST(SealedPayload, AnyTamperedByteFailsToOpen) {
  auto reply_key = NewReplyKey();
  ASSERT_TRUE(reply_key.has_value());
  auto sealed = SealDeviceLocation(Location(), reply_key->public_key, kRequestId);
  ASSERT_TRUE(sealed.has_value());

  auto expect_refused = [&](const pubsub::v1::SealedPayload& payload, std::string_view request_id,
                            const std::string& what) {
    auto opened = OpenDeviceLocation(ResultWith(payload), reply_key->private_key, request_id);
    ASSERT_FALSE(opened.has_value()) << what;
    EXPECT_THAT(opened.error().message(), StartsWith("open sealed payload: ")) << what;
  };

  // Every byte of the encapsulated key, with its lowest and its highest bit (X25519 ignores the
  // highest bit of the last byte; the key schedule still covers it).
  for (std::size_t i = 0; i < sealed->encapsulated_key().size(); ++i) {
    for (char mask : {'\x01', '\x80'}) {
      pubsub::v1::SealedPayload payload = *sealed;
      (*payload.mutable_encapsulated_key())[i] ^= mask;
      expect_refused(payload, kRequestId, "encapsulated key byte " + std::to_string(i));
    }
  }
  // Every byte of the ciphertext and its tag.
  for (std::size_t i = 0; i < sealed->ciphertext().size(); ++i) {
    pubsub::v1::SealedPayload payload = *sealed;
    (*payload.mutable_ciphertext())[i] ^= '\x01';
    expect_refused(payload, kRequestId, "ciphertext byte " + std::to_string(i));
  }
  // Every byte of the request id, a shorter and a longer one.
  for (std::size_t i = 0; i < kRequestId.size(); ++i) {
    std::string request_id(kRequestId);
    request_id[i] ^= '\x01';
    expect_refused(*sealed, request_id, "request id byte " + std::to_string(i));
  }
  expect_refused(*sealed, kRequestId.substr(1), "shorter request id");
  expect_refused(*sealed, std::string(kRequestId) + "0", "longer request id");
  // A cut or extended ciphertext.
  pubsub::v1::SealedPayload cut = *sealed;
  cut.mutable_ciphertext()->pop_back();
  expect_refused(cut, kRequestId, "cut ciphertext");
  pubsub::v1::SealedPayload extended = *sealed;
  extended.mutable_ciphertext()->push_back('\0');
  expect_refused(extended, kRequestId, "extended ciphertext");
}

TEST(SealedPayload, FailuresCarryTheirTexts) {
  auto reply_key = NewReplyKey();
  ASSERT_TRUE(reply_key.has_value());
  auto sealed = SealDeviceLocation(Location(), reply_key->public_key, kRequestId);
  ASSERT_TRUE(sealed.has_value());

  // Another request's id: two agents waiting at once each open only their own answer.
  auto other_request =
      OpenDeviceLocation(ResultWith(*sealed), reply_key->private_key, "another-request");
  ASSERT_FALSE(other_request.has_value());
  EXPECT_EQ(other_request.error().message(), "open sealed payload: message authentication failed");

  // Another reply key.
  auto other_key = NewReplyKey();
  ASSERT_TRUE(other_key.has_value());
  EXPECT_EQ(
      OpenDeviceLocation(ResultWith(*sealed), other_key->private_key, kRequestId).error().message(),
      "open sealed payload: message authentication failed");

  // The coarse fields arrived, the precise one did not.
  pubsub::v1::DeviceLocationResult coarse_only = ResultWith(*sealed);
  coarse_only.clear_precise();
  auto missing = OpenDeviceLocation(coarse_only, reply_key->private_key, kRequestId);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "result has no sealed payload");
  EXPECT_TRUE(missing.error().Is(kNoSealedPayload));
  pubsub::v1::SealedPayload no_key = *sealed;
  no_key.clear_encapsulated_key();
  EXPECT_TRUE(OpenDeviceLocation(ResultWith(no_key), reply_key->private_key, kRequestId)
                  .error()
                  .Is(kNoSealedPayload));

  // A key of the wrong size, an empty ciphertext.
  pubsub::v1::SealedPayload short_key = *sealed;
  short_key.mutable_encapsulated_key()->pop_back();
  EXPECT_EQ(OpenPayload(short_key, reply_key->private_key, kRequestId).error().message(),
            "open sealed payload: encapsulated key has 31 bytes, want 32");
  pubsub::v1::SealedPayload empty = *sealed;
  empty.clear_ciphertext();
  EXPECT_EQ(OpenPayload(empty, reply_key->private_key, kRequestId).error().message(),
            "open sealed payload: ciphertext is shorter than its tag");

  // A sealed value that is not a location.
  auto not_a_location = SealPayload("\xff\xff\xff", reply_key->public_key, kRequestId);
  ASSERT_TRUE(not_a_location.has_value());
  auto decoded =
      OpenDeviceLocation(ResultWith(*not_a_location), reply_key->private_key, kRequestId);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message(),
            "decode sealed payload: cannot parse invalid wire-format data");
}

TEST(SealedPayload, SealingNeedsAReplyKey) {
  auto missing = SealDeviceLocation(Location(), "", kRequestId);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(kNoReplyKey));
  EXPECT_EQ(missing.error().message(), "seal payload: the request has no reply key");

  EXPECT_EQ(SealDeviceLocation(Location(), std::string(31, 'k'), kRequestId).error().message(),
            "seal payload: recipient public key has 31 bytes, want 32");
  EXPECT_EQ(SealDeviceLocation(Location(), std::string(32, '\0'), kRequestId).error().message(),
            "seal payload: X25519 key agreement failed");
}

}  // namespace
}  // namespace rules::hpke
