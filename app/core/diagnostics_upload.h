#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/core/diagnostics_store.h"
#include "base/context.h"
#include "schemas/services/client.h"

namespace core {

// What one upload run needs besides the folder.
struct DiagnosticsUploadInput {
  std::string installation_id;
  // The local time zone's offset from UTC when the run starts, east positive.
  std::int32_t utc_offset_seconds = 0;
  std::chrono::system_clock::time_point now;
};

// What an upload run did.
struct DiagnosticsUploadResult {
  int sent = 0;          // accepted by the server
  int refused = 0;       // refused for good (INVALID_ARGUMENT, RESOURCE_EXHAUSTED) and dropped
  int discarded = 0;     // unusable files deleted unsent (a bad name, unreadable, too large)
  bool stopped = false;  // a failure ended the run; the rest waits for the next one
};

// One upload run over the diagnostics folder (blocking; run on a worker): prunes, then sends
// each stored report, oldest first, with `ReportDiagnostics` of `client` (its default call
// options, under `ctx`, with a deadline of kReportDeadline when the defaults set none),
// together with the exception records of the processes it names. A report the server accepted
// or refused for good is deleted with the records sent along; any other failure ends the run
// and keeps everything. Unusable files are deleted unsent.
DiagnosticsUploadResult UploadPendingReports(const DiagnosticsStore& store,
                                             const services::Client& client,
                                             const DiagnosticsUploadInput& input,
                                             const base::Context& ctx);

inline constexpr std::chrono::seconds kReportDeadline{60};

// The local time zone's offset from UTC at `at`, in seconds, east positive.
std::int32_t UtcOffsetSeconds(std::chrono::system_clock::time_point at);

}  // namespace core
