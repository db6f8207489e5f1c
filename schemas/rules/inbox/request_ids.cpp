#include "rules/inbox/request_ids.h"

#include <openssl/rand.h>

#include <array>

namespace rules::inbox {

bool SystemRandomBytes(std::span<std::uint8_t> out) {
  return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::string RequestIdFromBytes(std::span<const std::uint8_t, 16> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (const std::uint8_t byte : bytes) {
    id.push_back(kDigits[byte >> 4]);
    id.push_back(kDigits[byte & 0x0F]);
  }
  return id;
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
