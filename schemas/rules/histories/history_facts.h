#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <grpcpp/support/status_code_enum.h>

#include "base/error.h"
#include "histories/v1/histories_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace rules::histories {

// Facts about stored histories that the programs decide on.

// Whether saves of a history are sealed, decided once per history. A new history follows the
// account's content-encryption setting (enabled and available). For an existing one the stored
// `sealed` flag read with GetHistory holds; NOT_FOUND falls back to the account's setting. Any
// other failure of the read leaves it undecided (an error; decide again before the next save).
base::Result<bool> DecideSealed(grpc::StatusCode read_status, bool stored_sealed,
                                bool account_encryption_on);

// True when a failed save makes the client forget its sealing decision for the history: a
// first save (base revision 0) refused with FAILED_PRECONDITION.
bool ForgetsSealingDecision(std::uint64_t base_revision, grpc::StatusCode code);

// A history that the agent may resume: a workflow session that no routine run started.
bool IsResumable(const ::histories::v1::HistoryItem& history);

// The coding-thread item of `thread_id` among a history's items: the item whose id is the
// thread's, or whose thread metadata names it; nullptr when there is none.
const ::pubsub::v1::SessionHistoryItemCodingThread* FindCodingThread(
    std::span<const ::pubsub::v1::SessionHistoryItem> items, std::string_view thread_id);

// The stored thread that a resume continues. Fails with "coding session not found in history"
// when the history lacks the thread's item, and with "resume identity does not match stored
// session" when the stored item names another engine, native session, workstation or
// repository path than `requested`.
base::Result<const ::pubsub::v1::SessionHistoryItemCodingThread*> ThreadToResume(
    std::span<const ::pubsub::v1::SessionHistoryItem> items, std::string_view thread_id,
    const common::v1::CodingSessionIdentity& requested);

// True for the thread states in which a saved thread is known to run no longer.
bool ThreadKnownStopped(::pubsub::v1::CodingThreadStatus status);

// True when a history may belong to a session that still runs, so that expiring must leave it:
// it was saved within the last 24 hours, and for a coding thread only while its saved thread
// status (nullopt when unknown) is not one of the stopped states.
bool MayStillBeRunning(const ::histories::v1::HistoryItem& history,
                       std::optional<::pubsub::v1::CodingThreadStatus> thread_status,
                       std::chrono::system_clock::time_point now);

// True when the history was created before `cutoff`.
bool CreatedBefore(const ::histories::v1::HistoryItem& history,
                   std::chrono::system_clock::time_point cutoff);

// The limit of a coding-events page or a coding-session list: 0 (the server's default) through
// 100; else "limit must be 0 through 100".
base::Result<void> ValidateCodingLimit(std::int64_t limit);

// Histories from several pages with each id kept once, at its first place.
std::vector<::histories::v1::HistoryItem> KeepFirstById(
    std::span<const ::histories::v1::HistoryItem> histories);

// Inline attachments of this many bytes or more travel as media ids in a save.
inline constexpr std::size_t kInlineAttachmentMediaThreshold = 32768;
inline bool StoredAsMedia(std::size_t inline_bytes) {
  return inline_bytes >= kInlineAttachmentMediaThreshold;
}

}  // namespace rules::histories
