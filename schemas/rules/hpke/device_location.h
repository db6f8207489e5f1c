#pragma once

// The precise position in a device's answer to a location request travels only sealed: the
// device seals its `DeviceLocationPrecise` to the request's `reply_public_key`, and only the
// requesting agent, holding the private key, opens it.

#include <string_view>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/hpke/hpke.h"

namespace rules::hpke {

// The `precise` payload of a location answer for the request `request_id`. Fails like
// SealPayload (kind kNoReplyKey when the request has no reply key).
base::Result<pubsub::v1::SealedPayload> SealDeviceLocation(
    const pubsub::v1::DeviceLocationPrecise& location, std::string_view reply_public_key,
    std::string_view request_id);
// The same with the given ephemeral key, for tests.
base::Result<pubsub::v1::SealedPayload> SealDeviceLocation(
    const pubsub::v1::DeviceLocationPrecise& location, std::string_view reply_public_key,
    std::string_view request_id, const KeyPair& ephemeral);

// The precise position of a location answer. Fails with "result has no sealed payload" when
// `precise` is unset or has no encapsulated key (also when the coarse fields arrived), "open
// sealed payload: %w" and "decode sealed payload: %w".
base::Result<pubsub::v1::DeviceLocationPrecise> OpenDeviceLocation(
    const pubsub::v1::DeviceLocationResult& result, const PrivateKey& reply_key,
    std::string_view request_id);

}  // namespace rules::hpke
