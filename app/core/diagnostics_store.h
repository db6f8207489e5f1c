#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "schemas/rules/diagnostics/report_request.h"

namespace core {

// The diagnostics folder ("Diagnostics" in the app's data folder) and the files in it:
// "exception-<pid>.json" records of uncaught exceptions, and stored reports named
// "<id>.<kind>.json", kind "mx" (a system diagnostic payload) or "report" (a crash report).
// Every operation blocks on the file system: run them on a worker. Failures of listing and
// deleting are ignored, as the folder is only a waiting room for uploads.
class DiagnosticsStore {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  static constexpr std::string_view kExceptionPrefix = "exception-";
  // Records older than this are deleted.
  static constexpr std::chrono::seconds kExceptionMaxAge{604'800};
  // At most this many stored reports are kept (the newest).
  static constexpr std::size_t kMaxStoredReports = 50;
  // A stored report larger than this is never sent (the server refuses large requests): it is
  // deleted unread.
  static constexpr std::size_t kMaxReportBytes = 2 * 1024 * 1024;

  struct Entry {
    std::filesystem::path path;
    std::string name;
    // The file's birth time, else its modification time; none when neither can be read (the
    // distant past).
    std::optional<TimePoint> created;
  };

  // A stored report's name, taken apart.
  struct ReportName {
    std::string id;
    rules::diagnostics::ReportForm form = rules::diagnostics::ReportForm::kMetricPayload;
  };

  explicit DiagnosticsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // applicationSupport/"Diagnostics".
  static std::filesystem::path FolderIn(const std::filesystem::path& application_support);

  const std::filesystem::path& folder() const { return folder_; }

  // Creates the folder (0700) and what leads to it; failures are left for later reads and
  // writes to meet.
  void Create() const;

  // Every entry of the folder, hidden ones too; an unreadable folder lists as empty.
  std::vector<Entry> List() const;
  // The stored reports (entries not named "exception-…"), oldest first.
  std::vector<Entry> StoredReports() const;

  // Deletes exception records older than 7 days at `now` and every stored report beyond the 50
  // newest.
  void Prune(TimePoint now) const;

  // The id and kind of a stored report's file name: the name without its extension, split at
  // each "." into non-empty parts, must have exactly two, the second "mx" or "report".
  static std::optional<ReportName> ParseReportName(std::string_view file_name);

  // The bytes of a stored report: a regular file (never through a link) of at most
  // kMaxReportBytes.
  base::Result<std::string> ReadReport(const std::filesystem::path& path) const;

  // The exception records of the given processes, in pid order; missing, unreadable and
  // undecodable records give nothing.
  std::vector<rules::diagnostics::RecordedException> LoadRecordedExceptions(
      const std::set<std::int32_t>& pids) const;
  std::filesystem::path ExceptionRecordPath(std::int32_t pid) const;

  // Writes `bytes` as a new stored report "<id>.<kind>.json" in one step.
  base::Result<std::filesystem::path> Store(std::string_view bytes, std::string_view id,
                                            rules::diagnostics::ReportForm form) const;

  // Deletes a file of the folder; failures are ignored.
  static void Delete(const std::filesystem::path& path);

 private:
  std::filesystem::path folder_;
};

// Decodes an exception record ({"pid", "name", "reason", "raisedAt"}).
base::Result<rules::diagnostics::RecordedException> DecodeRecordedException(std::string_view json);

}  // namespace core
