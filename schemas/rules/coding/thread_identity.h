#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/coding_types.pb.h"

// A coding thread's name and the identity a resume must match.
namespace rules::coding {

using common::v1::CodingSessionIdentity;

inline constexpr size_t kMaxSessionNameLength = 40;

// The name a user gives a thread, with white space collapsed to single spaces; names over 40
// characters fail with "session names are at most 40 characters". Empty clears the name.
base::Result<std::string> NormalizeSessionName(std::string_view name);

// Checks that a thread may be resumed from `stored`, the identity of its stored history, with
// `launch`, the identity the resume launches: the stored native session id is required ("resume
// requires native session ID") and must be a UUID ("invalid native session ID: %w"); engine,
// native session id, workstation and repository folder must all match ("resume identity does
// not match stored session").
base::Result<void> CheckResumeIdentity(const CodingSessionIdentity& stored,
                                       const CodingSessionIdentity& launch);

}  // namespace rules::coding
