#include "app/core/diagnostics_upload.h"

#include <time.h>

#include "diagnostics/v1/diagnostics_api.pb.h"

namespace core {

DiagnosticsUploadResult UploadPendingReports(const DiagnosticsStore& store,
                                             const services::Client& client,
                                             const DiagnosticsUploadInput& input,
                                             const base::Context& ctx) {
  DiagnosticsUploadResult result;
  store.Prune(input.now);
  for (const DiagnosticsStore::Entry& entry : store.StoredReports()) {
    if (ctx.Done()) {
      result.stopped = true;
      break;
    }
    const auto name = DiagnosticsStore::ParseReportName(entry.name);
    if (!name) {
      DiagnosticsStore::Delete(entry.path);
      ++result.discarded;
      continue;
    }
    auto bytes = store.ReadReport(entry.path);
    if (!bytes) {
      DiagnosticsStore::Delete(entry.path);
      ++result.discarded;
      continue;
    }
    const auto pids = rules::diagnostics::CrashProcessIds(*bytes, name->form);
    const auto exceptions = rules::diagnostics::ExceptionsForReport(
        store.LoadRecordedExceptions(pids), pids, input.now);
    const auto request = rules::diagnostics::ReportRequest(
        {.id = name->id, .form = name->form, .bytes = std::move(*bytes)}, input.installation_id,
        input.utc_offset_seconds, exceptions);

    services::CallOptions options = client.default_call_options();
    options.context = ctx;
    if (!options.timeout) options.timeout = kReportDeadline;
    diagnostics::v1::ReportDiagnosticsResponse response;
    const grpc::Status status = client.Call("ReportDiagnostics", request, response, options);
    if (!status.ok() && rules::diagnostics::OnReportFailure(status.error_code()) ==
                            rules::diagnostics::FailedReport::kStopPass) {
      result.stopped = true;
      break;
    }
    DiagnosticsStore::Delete(entry.path);
    for (const auto& exception : exceptions) {
      DiagnosticsStore::Delete(store.ExceptionRecordPath(exception.pid));
    }
    ++(status.ok() ? result.sent : result.refused);
  }
  return result;
}

std::int32_t UtcOffsetSeconds(std::chrono::system_clock::time_point at) {
  const time_t seconds = std::chrono::system_clock::to_time_t(at);
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

}  // namespace core
