#pragma once

// Key transfers: a sealed keyring left on the server under a transfer id for another of the
// account's devices to claim.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <grpcpp/support/status_code_enum.h>

#include "base/error.h"
#include "common/v1/sealing_types.pb.h"
#include "schemas/rules/ids/random.h"
#include "users/v1/content_encryption.pb.h"

namespace rules::users {

// A transfer id made here: 16 random bytes in unpadded base64url, 22 characters.
inline constexpr std::size_t kTransferIdRandomBytes = 16;
inline constexpr std::size_t kTransferIdLength = 22;
// The longest transfer id accepted from a link made by another device.
inline constexpr std::size_t kMaxTransferIdLength = 128;

// How long the transfer code stays on screen when the server names no expiry.
inline constexpr std::chrono::seconds kTransferCodeFallbackLifetime{120};

inline constexpr base::ErrorKind kInvalidTransfer{"invalid key transfer"};

// The transfer id of `random` (22 characters of "A-Za-z0-9-_").
std::string TransferIdFrom(std::span<const std::uint8_t, kTransferIdRandomBytes> random);
// A new transfer id from `random`.
std::string NewTransferId(const ids::RandomSource& random);

// Whether `text` can name a transfer: 1 to 128 characters of the base64url alphabet. Ids made
// by other devices need not be 22 characters long.
bool IsTransferId(std::string_view text);

// The request that leaves `sealed_keyring` under `transfer_id`. Fails for an id that is not a
// transfer id or a sealed keyring of the wrong shape.
base::Result<::users::v1::CreateContentKeyTransferRequest> CreateTransferRequest(
    std::string_view transfer_id, const common::v1::SealedContent& sealed_keyring);

// Until when the transfer code is shown: the reply's `expires_at`, or 120 seconds after the
// reply arrived when it names none.
std::chrono::system_clock::time_point TransferCodeShownUntil(
    const ::users::v1::CreateContentKeyTransferResponse& reply,
    std::chrono::system_clock::time_point reply_arrived);

// What a ClaimContentKeyTransfer call means for the claiming device.
enum class ClaimOutcome {
  kClaimed,        // the reply's sealed keyring is there to open
  kNotCreatedYet,  // NOT_FOUND: no device has created the transfer yet; ask again
  kFailed,         // any other error, or a reply without a keyring: the attempt ends
};
ClaimOutcome ClassifyClaim(grpc::StatusCode status,
                           const ::users::v1::ClaimContentKeyTransferResponse& reply);

}  // namespace rules::users
