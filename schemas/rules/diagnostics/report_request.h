#pragma once

// One diagnostic report sent to the diagnostics service: what the request carries, which of
// the recorded uncaught exceptions go with it, and what a failed send means for the report.

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <grpcpp/support/status_code_enum.h>

#include "diagnostics/v1/diagnostics_api.pb.h"
#include "diagnostics/v1/diagnostics_types.pb.h"
#include "schemas/rules/ids/random.h"

namespace rules::diagnostics {

// Exceptions recorded longer ago than this before sending no longer go with a report.
inline constexpr std::chrono::seconds kExceptionMaxAge{604'800};  // 7 days

// The two forms in which the system's metric service hands over diagnostics.
enum class ReportForm {
  kMetricPayload,     // a diagnostic payload's JSON (before macOS 27)
  kDiagnosticReport,  // a diagnostic report encoded as JSON (macOS 27 and later)
};

// The report's format on the wire; UNSPECIFIED is never sent.
::diagnostics::v1::DiagnosticFormat FormatOf(ReportForm form);

// A new report id: a random UUID in upper case, 36 characters.
std::string NewReportId(const ids::RandomSource& random);

// An uncaught exception as the app recorded it.
struct RecordedException {
  std::int32_t pid = 0;
  std::string name;
  std::string reason;  // empty when the exception had none
  std::chrono::system_clock::time_point raised_at;
};

// The process ids of the crashes a report describes. A payload: the "pid" number of the
// "diagnosticMetaData" object of each element of its "crashDiagnostics" array. A report: the
// "pid" number of its "environment" object, when it has a "crashDiagnostic". JSON that is not
// an object, and elements or values of other shapes, give nothing; a "pid" counts only when it
// is a whole number that fits in 32 bits.
std::set<std::int32_t> CrashProcessIds(std::string_view json, ReportForm form);

// The recorded exceptions that go with a report: those of the named processes, raised at most
// 7 days before `now`, in the order given.
std::vector<RecordedException> ExceptionsForReport(const std::vector<RecordedException>& recorded,
                                                   const std::set<std::int32_t>& pids,
                                                   std::chrono::system_clock::time_point now);

// The wire form of a recorded exception (the pid sign-extended, the time always present).
::diagnostics::v1::UncaughtException ToUncaughtException(const RecordedException& exception);

// One stored report.
struct StoredReport {
  std::string id;
  ReportForm form = ReportForm::kMetricPayload;
  std::string bytes;  // the JSON as stored
};

// The request that sends `report`: its id and format, its bytes as UTF-8 text (invalid
// sequences replaced), this installation, platform macOS, the current offset from UTC in
// seconds (east positive) and the exceptions that go with it.
::diagnostics::v1::ReportDiagnosticsRequest ReportRequest(
    const StoredReport& report, std::string_view installation_id, std::int32_t utc_offset_seconds,
    const std::vector<RecordedException>& exceptions);

// What a failed send means.
enum class FailedReport {
  kDrop,      // INVALID_ARGUMENT, or RESOURCE_EXHAUSTED (too large for the server, so refused
              // again on every later pass): the server refuses it for good; drop it and its
              // exceptions, and go on with the next report
  kStopPass,  // anything else: keep it and every later report for a later pass
};
FailedReport OnReportFailure(grpc::StatusCode status);

}  // namespace rules::diagnostics
