#include "schemas/rules/inbox/request_ids.h"

#include <array>

#include "base/hex.h"
#include "base/random.h"

namespace rules::inbox {

bool SystemRandomBytes(std::span<std::uint8_t> out) { return base::FillSystemRandom(out); }

std::string RequestIdFromBytes(std::span<const std::uint8_t, 16> bytes) {
  return base::HexEncode(bytes);
}

base::Result<std::string> NewRequestId(const RandomBytes& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (!random(bytes)) return base::Fail("could not make a request id: no random bytes");
  return RequestIdFromBytes(bytes);
}

namespace {

template <typename Request>
base::Result<void> Ensure(Request* request, const RandomBytes& random) {
  if (!request->request_id().empty()) return {};
  auto id = NewRequestId(random);
  if (!id) return std::unexpected(id.error());
  request->set_request_id(std::move(*id));
  return {};
}

}  // namespace

base::Result<void> EnsureRequestId(::inbox::v1::SendInboxMessageRequest* request,
                                   const RandomBytes& random) {
  return Ensure(request, random);
}

base::Result<void> EnsureRequestId(::inbox::v1::SendInboxAnnouncementRequest* request,
                                   const RandomBytes& random) {
  return Ensure(request, random);
}

base::Result<void> EnsureRequestId(::inbox::v1::StartInboxThreadRequest* request,
                                   const RandomBytes& random) {
  return Ensure(request, random);
}

}  // namespace rules::inbox
