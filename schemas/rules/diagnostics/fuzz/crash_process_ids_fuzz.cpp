// Reads arbitrary bytes as a stored diagnostic report: never crashes or recurses without bound,
// and the text sent for it is valid UTF-8 of the same length or longer.
//
// The first byte chooses the form: even, a diagnostic payload; odd, a diagnostic report.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "schemas/rules/diagnostics/report_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto form = (data[0] & 1) == 0 ? rules::diagnostics::ReportForm::kMetricPayload
                                       : rules::diagnostics::ReportForm::kDiagnosticReport;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto pids = rules::diagnostics::CrashProcessIds(bytes, form);
  if (form == rules::diagnostics::ReportForm::kDiagnosticReport && pids.size() > 1) std::abort();
  const std::string text = base::ReplaceInvalidUtf8Subsequences(bytes);
  if (text.size() < bytes.size()) std::abort();
  if (!base::IsValidUtf8(text) || base::ReplaceInvalidUtf8Subsequences(text) != text) std::abort();
  return 0;
}
