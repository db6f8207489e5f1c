#include "schemas/rules/users/key_transfer.h"

#include <array>
#include <limits>

#include "base/base64.h"
#include "schemas/rules/users/envelopes.h"

namespace rules::users {
namespace {

// A protobuf time as a clock time, held inside the clock's range.
std::chrono::system_clock::time_point ToTimePoint(const google::protobuf::Timestamp& time) {
  using std::chrono::duration_cast;
  using std::chrono::system_clock;
  constexpr auto kMax = duration_cast<std::chrono::seconds>(system_clock::duration::max()).count();
  constexpr auto kMin = duration_cast<std::chrono::seconds>(system_clock::duration::min()).count();
  if (time.seconds() >= kMax) return system_clock::time_point::max();
  if (time.seconds() <= kMin) return system_clock::time_point::min();
  const auto nanos = std::chrono::nanoseconds(
      time.nanos() >= 0 && time.nanos() < 1'000'000'000 ? time.nanos() : 0);
  return system_clock::time_point(
      duration_cast<system_clock::duration>(std::chrono::seconds(time.seconds()) + nanos));
}

}  // namespace

std::string TransferIdFrom(std::span<const std::uint8_t, kTransferIdRandomBytes> random) {
  return base::EncodeBase64Url(random);
}

std::string NewTransferId(const ids::RandomSource& random) {
  std::array<std::uint8_t, kTransferIdRandomBytes> bytes{};
  random(bytes);
  return TransferIdFrom(bytes);
}

bool IsTransferId(std::string_view text) {
  if (text.empty() || text.size() > kMaxTransferIdLength) return false;
  for (char c : text) {
    if (!base::IsBase64UrlCharacter(c)) return false;
  }
  return true;
}

base::Result<::users::v1::CreateContentKeyTransferRequest> CreateTransferRequest(
    std::string_view transfer_id, const common::v1::SealedContent& sealed_keyring) {
  if (!IsTransferId(transfer_id)) {
    return base::Fail(kInvalidTransfer, "a transfer id is 1 to 128 base64url characters");
  }
  if (auto valid = ValidateSealedKeyring(sealed_keyring); !valid) {
    return std::unexpected(valid.error());
  }
  ::users::v1::CreateContentKeyTransferRequest request;
  request.set_transfer_id(std::string(transfer_id));
  *request.mutable_keyring() = sealed_keyring;
  return request;
}

std::chrono::system_clock::time_point TransferCodeShownUntil(
    const ::users::v1::CreateContentKeyTransferResponse& reply,
    std::chrono::system_clock::time_point reply_arrived) {
  if (reply.has_expires_at()) return ToTimePoint(reply.expires_at());
  return reply_arrived + kTransferCodeFallbackLifetime;
}

ClaimOutcome ClassifyClaim(grpc::StatusCode status,
                           const ::users::v1::ClaimContentKeyTransferResponse& reply) {
  switch (status) {
    case grpc::StatusCode::OK:
      return reply.has_keyring() ? ClaimOutcome::kClaimed : ClaimOutcome::kFailed;
    case grpc::StatusCode::NOT_FOUND:
      return ClaimOutcome::kNotCreatedYet;
    default:
      return ClaimOutcome::kFailed;
  }
}

}  // namespace rules::users
