#include "schemas/rules/diagnostics/report_request.h"

#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/utf8.h"
#include "schemas/rules/ids/uuid.h"

namespace rules::diagnostics {

using google::protobuf::Struct;
using google::protobuf::Value;

::diagnostics::v1::DiagnosticFormat FormatOf(ReportForm form) {
  return form == ReportForm::kMetricPayload
             ? ::diagnostics::v1::DIAGNOSTIC_FORMAT_MX_DIAGNOSTIC_PAYLOAD
             : ::diagnostics::v1::DIAGNOSTIC_FORMAT_DIAGNOSTIC_REPORT;
}

std::string NewReportId(const ids::RandomSource& random) { return ids::NewUpperCaseUuid(random); }

namespace {

// The object under `key`, or null.
const Struct* ObjectAt(const Struct& object, const std::string& key) {
  const auto it = object.fields().find(key);
  if (it == object.fields().end() || it->second.kind_case() != Value::kStructValue) return nullptr;
  return &it->second.struct_value();
}

// The "pid" of `object` when it is a whole number within 32 bits.
std::optional<std::int32_t> PidOf(const Struct& object) {
  const auto it = object.fields().find("pid");
  if (it == object.fields().end() || it->second.kind_case() != Value::kNumberValue) {
    return std::nullopt;
  }
  const double pid = it->second.number_value();
  if (!std::isfinite(pid) || std::trunc(pid) != pid ||
      pid < std::numeric_limits<std::int32_t>::min() ||
      pid > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(pid);
}

}  // namespace

std::set<std::int32_t> CrashProcessIds(std::string_view json, ReportForm form) {
  std::set<std::int32_t> pids;
  Struct top;
  if (!google::protobuf::util::JsonStringToMessage(json, &top).ok()) return pids;
  if (form == ReportForm::kMetricPayload) {
    const auto crashes = top.fields().find("crashDiagnostics");
    if (crashes == top.fields().end() || crashes->second.kind_case() != Value::kListValue) {
      return pids;
    }
    for (const Value& element : crashes->second.list_value().values()) {
      if (element.kind_case() != Value::kStructValue) continue;
      const Struct* metadata = ObjectAt(element.struct_value(), "diagnosticMetaData");
      if (metadata == nullptr) continue;
      if (auto pid = PidOf(*metadata)) pids.insert(*pid);
    }
  } else {
    if (!top.fields().contains("crashDiagnostic")) return pids;
    const Struct* environment = ObjectAt(top, "environment");
    if (environment == nullptr) return pids;
    if (auto pid = PidOf(*environment)) pids.insert(*pid);
  }
  return pids;
}

std::vector<RecordedException> ExceptionsForReport(const std::vector<RecordedException>& recorded,
                                                   const std::set<std::int32_t>& pids,
                                                   std::chrono::system_clock::time_point now) {
  std::vector<RecordedException> matched;
  for (const RecordedException& exception : recorded) {
    if (!pids.contains(exception.pid)) continue;
    if (exception.raised_at < now - kExceptionMaxAge) continue;
    matched.push_back(exception);
  }
  return matched;
}

::diagnostics::v1::UncaughtException ToUncaughtException(const RecordedException& exception) {
  using namespace std::chrono;
  ::diagnostics::v1::UncaughtException wire;
  wire.set_pid(exception.pid);
  wire.set_name(base::ReplaceInvalidUtf8Subsequences(exception.name));
  wire.set_reason(base::ReplaceInvalidUtf8Subsequences(exception.reason));
  const auto since_epoch = exception.raised_at.time_since_epoch();
  const auto seconds = floor<std::chrono::seconds>(since_epoch);
  auto* raised_at = wire.mutable_raised_at();
  raised_at->set_seconds(seconds.count());
  raised_at->set_nanos(
      static_cast<std::int32_t>(duration_cast<nanoseconds>(since_epoch - seconds).count()));
  return wire;
}

::diagnostics::v1::ReportDiagnosticsRequest ReportRequest(
    const StoredReport& report, std::string_view installation_id, std::int32_t utc_offset_seconds,
    const std::vector<RecordedException>& exceptions) {
  ::diagnostics::v1::ReportDiagnosticsRequest request;
  request.set_id(report.id);
  request.set_format(FormatOf(report.form));
  request.set_json(base::ReplaceInvalidUtf8Subsequences(report.bytes));
  request.set_installation_id(std::string(installation_id));
  request.set_platform(::devices::v1::DEVICE_PLATFORM_MACOS);
  request.set_utc_offset_seconds(utc_offset_seconds);
  for (const RecordedException& exception : exceptions) {
    *request.add_exceptions() = ToUncaughtException(exception);
  }
  return request;
}

FailedReport OnReportFailure(grpc::StatusCode status) {
  return status == grpc::StatusCode::INVALID_ARGUMENT ||
                 status == grpc::StatusCode::RESOURCE_EXHAUSTED
             ? FailedReport::kDrop
             : FailedReport::kStopPass;
}

}  // namespace rules::diagnostics
