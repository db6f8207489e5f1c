#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/error.h"
#include "inbox/v1/inbox_admin_api.pb.h"
#include "inbox/v1/inbox_api.pb.h"

namespace rules::inbox {

// Idempotent sends: each send carries an id made by the sender, and a retry with the same id
// returns the first attempt's result instead of sending twice. So an id is made once per send
// and kept for its retries.

// Fills a buffer with random bytes; false when no randomness could be had.
using RandomBytes = std::function<bool(std::span<std::uint8_t>)>;

// The system's random source (OpenSSL).
bool SystemRandomBytes(std::span<std::uint8_t> out);

// A request id: 32 lower-case hexadecimal digits of 16 random bytes.
std::string RequestIdFromBytes(std::span<const std::uint8_t, 16> bytes);
base::Result<std::string> NewRequestId(const RandomBytes& random);

// Gives a send a new request id unless it already has one (a retry keeps its id).
base::Result<void> EnsureRequestId(::inbox::v1::SendInboxMessageRequest* request,
                                   const RandomBytes& random);
base::Result<void> EnsureRequestId(::inbox::v1::SendInboxAnnouncementRequest* request,
                                   const RandomBytes& random);
base::Result<void> EnsureRequestId(::inbox::v1::StartInboxThreadRequest* request,
                                   const RandomBytes& random);

}  // namespace rules::inbox
