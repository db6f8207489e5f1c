#include "virir/internal/sealed/reply_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/hpke/device_location.h"
#include "schemas/rules/hpke/sealed_payload.h"

namespace sealed {
namespace {

using pubsub::v1::DeviceLocationPrecise;
using pubsub::v1::SealedPayload;

constexpr std::string_view kRequestId = "9b1f4c2e-5d3a-4e7b-8c6d-0a1b2c3d4e5f";

DeviceLocationPrecise Location() {
  DeviceLocationPrecise location;
  location.set_latitude(52.520008);
  location.set_longitude(13.404954);
  location.set_horizontal_accuracy_meters(8.5);
  return location;
}

// What the device does: seals its answer to the request's reply key.
SealedPayload SealTo(const ReplyKey& key, std::string_view request_id) {
  auto payload = rules::hpke::SealDeviceLocation(Location(), key.PublicKey(), request_id);
  EXPECT_TRUE(payload.has_value()) << payload.error().message();
  return payload.value_or(SealedPayload());
}

TEST(ReplyKeyTest, OpensWhatTheDeviceSealedToIt) {
  auto key = NewReplyKey();
  ASSERT_TRUE(key.has_value()) << key.error().message();
  const SealedPayload payload = SealTo(*key, kRequestId);
  EXPECT_EQ(payload.encapsulated_key().size(), 32u);

  DeviceLocationPrecise opened;
  auto result = key->Open(kRequestId, &payload, opened);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(opened.SerializeAsString(), Location().SerializeAsString());
}

TEST(ReplyKeyTest, PublicKeysAreRawX25519AndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto key = NewReplyKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->PublicKey().size(), 32u);
    seen.insert(key->PublicKey());
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(ReplyKeyTest, RefusesPayloadsThatAreNotItsOwn) {
  auto key = NewReplyKey();
  auto other = NewReplyKey();
  ASSERT_TRUE(key.has_value() && other.has_value());
  const SealedPayload good = SealTo(*key, kRequestId);

  SealedPayload damaged = good;
  damaged.mutable_ciphertext()->back() ^= 0x01;
  SealedPayload damaged_key = good;
  (*damaged_key.mutable_encapsulated_key())[0] ^= 0x01;
  const SealedPayload for_other = SealTo(*other, kRequestId);
  SealedPayload no_key = good;
  no_key.clear_encapsulated_key();

  struct Case {
    std::string name;
    std::string request_id;
    const SealedPayload* payload;
    std::string prefix;
  };
  const Case cases[] = {
      {"another request id", "another-request", &good, "open sealed payload: "},
      {"damaged ciphertext", std::string(kRequestId), &damaged, "open sealed payload: "},
      {"damaged encapsulated key", std::string(kRequestId), &damaged_key, "open sealed payload: "},
      {"sealed to another key", std::string(kRequestId), &for_other, "open sealed payload: "},
      {"no payload", std::string(kRequestId), nullptr, "result has no sealed payload"},
      {"no encapsulated key", std::string(kRequestId), &no_key, "result has no sealed payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceLocationPrecise opened;
    auto result = key->Open(c.request_id, c.payload, opened);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with(c.prefix)) << result.error().message();
    if (c.prefix == "open sealed payload: ") {
      EXPECT_GT(result.error().message().size(), c.prefix.size());
    } else {
      EXPECT_EQ(result.error().message(), c.prefix);
    }
  }
}

TEST(ReplyKeyTest, PlaintextOfAnotherShapeFailsToDecode) {
  auto key = NewReplyKey();
  ASSERT_TRUE(key.has_value());
  // A truncated varint parses as no message at all.
  auto payload = rules::hpke::SealPayload(std::string("\x08\xff", 2), key->PublicKey(), kRequestId);
  ASSERT_TRUE(payload.has_value());
  DeviceLocationPrecise opened;
  auto result = key->Open(kRequestId, &*payload, opened);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("decode sealed payload: "))
      << result.error().message();
}

}  // namespace
}  // namespace sealed
