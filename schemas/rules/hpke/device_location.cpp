#include "schemas/rules/hpke/device_location.h"

#include <openssl/crypto.h>

#include <string>

#include "schemas/rules/hpke/sealed_payload.h"

namespace rules::hpke {
namespace {

base::Result<std::string> Serialize(const pubsub::v1::DeviceLocationPrecise& location) {
  std::string bytes;
  if (!location.SerializeToString(&bytes)) {
    return std::unexpected(base::Error("could not serialize the location").Wrap("seal payload"));
  }
  return bytes;
}

}  // namespace

base::Result<pubsub::v1::SealedPayload> SealDeviceLocation(
    const pubsub::v1::DeviceLocationPrecise& location, std::string_view reply_public_key,
    std::string_view request_id) {
  auto bytes = Serialize(location);
  if (!bytes) return std::unexpected(bytes.error());
  auto sealed = SealPayload(*bytes, reply_public_key, request_id);
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return sealed;
}

base::Result<pubsub::v1::SealedPayload> SealDeviceLocation(
    const pubsub::v1::DeviceLocationPrecise& location, std::string_view reply_public_key,
    std::string_view request_id, const KeyPair& ephemeral) {
  auto bytes = Serialize(location);
  if (!bytes) return std::unexpected(bytes.error());
  auto sealed = SealPayload(*bytes, reply_public_key, request_id, ephemeral);
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return sealed;
}

base::Result<pubsub::v1::DeviceLocationPrecise> OpenDeviceLocation(
    const pubsub::v1::DeviceLocationResult& result, const PrivateKey& reply_key,
    std::string_view request_id) {
  pubsub::v1::DeviceLocationPrecise location;
  auto opened = OpenPayloadInto(result.precise(), reply_key, request_id, location);
  if (!opened) return std::unexpected(opened.error());
  return location;
}

}  // namespace rules::hpke
