#include "app/core/diagnostics_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/posix/files.h"
#include "platform/json/coder.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using rules::diagnostics::RecordedException;
using rules::diagnostics::ReportForm;

// Exception records are a few hundred bytes.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

std::optional<DiagnosticsStore::TimePoint> CreationDate(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) {
    return std::nullopt;
  }
  const statx_timestamp* stamp = nullptr;
  if ((info.stx_mask & STATX_BTIME) != 0) {
    stamp = &info.stx_btime;
  } else if ((info.stx_mask & STATX_MTIME) != 0) {
    stamp = &info.stx_mtime;
  } else {
    return std::nullopt;
  }
  return DiagnosticsStore::TimePoint(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(stamp->tv_sec) + std::chrono::nanoseconds(stamp->tv_nsec)));
}

bool IsExceptionRecord(std::string_view name) {
  return name.starts_with(DiagnosticsStore::kExceptionPrefix);
}

// Oldest first; unknown dates are the distant past; names break ties so the order is stable.
bool OlderFirst(const DiagnosticsStore::Entry& a, const DiagnosticsStore::Entry& b) {
  const auto at = a.created.value_or(DiagnosticsStore::TimePoint::min());
  const auto bt = b.created.value_or(DiagnosticsStore::TimePoint::min());
  return at != bt ? at < bt : a.name < b.name;
}

std::string_view KindName(ReportForm form) {
  return form == ReportForm::kMetricPayload ? "mx" : "report";
}

}  // namespace

fs::path DiagnosticsStore::FolderIn(const fs::path& application_support) {
  return application_support / "Diagnostics";
}

void DiagnosticsStore::Create() const {
  std::error_code ignored;
  fs::create_directories(folder_, ignored);
  ::chmod(folder_.c_str(), 0700);
}

std::vector<DiagnosticsStore::Entry> DiagnosticsStore::List() const {
  std::vector<Entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder_, error);
  if (error) return entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    entries.push_back({path, path.filename().string(), CreationDate(path)});
  }
  return entries;
}

std::vector<DiagnosticsStore::Entry> DiagnosticsStore::StoredReports() const {
  std::vector<Entry> reports;
  for (Entry& entry : List()) {
    if (!IsExceptionRecord(entry.name)) reports.push_back(std::move(entry));
  }
  std::sort(reports.begin(), reports.end(), OlderFirst);
  return reports;
}

void DiagnosticsStore::Prune(TimePoint now) const {
  std::vector<Entry> reports;
  for (Entry& entry : List()) {
    if (!IsExceptionRecord(entry.name)) {
      reports.push_back(std::move(entry));
      continue;
    }
    if (!entry.created || now - *entry.created > kExceptionMaxAge) Delete(entry.path);
  }
  if (reports.size() <= kMaxStoredReports) return;
  std::sort(reports.begin(), reports.end(), OlderFirst);
  for (std::size_t i = 0; i + kMaxStoredReports < reports.size(); ++i) Delete(reports[i].path);
}

std::optional<DiagnosticsStore::ReportName> DiagnosticsStore::ParseReportName(
    std::string_view file_name) {
  const std::string stem = fs::path(file_name).stem().string();
  std::vector<std::string_view> parts;
  std::string_view rest = stem;
  while (!rest.empty()) {
    const auto dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (!part.empty()) parts.push_back(part);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (parts.size() != 2) return std::nullopt;
  if (parts[1] == "mx") return ReportName{std::string(parts[0]), ReportForm::kMetricPayload};
  if (parts[1] == "report") return ReportName{std::string(parts[0]), ReportForm::kDiagnosticReport};
  return std::nullopt;
}

base::Result<std::string> DiagnosticsStore::ReadReport(const fs::path& path) const {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::unexpected(base::Error(fmt::format(
        "stat {}: {}", path.string(), std::error_code(errno, std::generic_category()).message())));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(base::Error(fmt::format("read {}: not a regular file", path.string())));
  }
  return base::posix::ReadFile(path, kMaxReportBytes);
}

fs::path DiagnosticsStore::ExceptionRecordPath(std::int32_t pid) const {
  return folder_ / fmt::format("{}{}.json", kExceptionPrefix, pid);
}

std::vector<RecordedException> DiagnosticsStore::LoadRecordedExceptions(
    const std::set<std::int32_t>& pids) const {
  std::vector<RecordedException> records;
  for (const std::int32_t pid : pids) {
    const fs::path path = ExceptionRecordPath(pid);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto text = base::posix::ReadFile(path, kMaxRecordBytes);
    if (!text) continue;
    auto record = DecodeRecordedException(*text);
    if (record) records.push_back(std::move(*record));
  }
  return records;
}

base::Result<fs::path> DiagnosticsStore::Store(std::string_view bytes, std::string_view id,
                                               ReportForm form) const {
  const fs::path path = folder_ / fmt::format("{}.{}.json", id, KindName(form));
  if (auto written = base::posix::ReplaceFile(path, bytes, 0600); !written) {
    return std::unexpected(written.error());
  }
  return path;
}

void DiagnosticsStore::Delete(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

base::Result<RecordedException> DecodeRecordedException(std::string_view json) {
  auto parsed = platform::json::Parse(json);
  if (!parsed) return std::unexpected(parsed.error());
  const nlohmann::json& object = *parsed;
  if (!object.is_object()) return std::unexpected(base::Error("exception record is not an object"));
  const auto pid = object.find("pid");
  if (pid == object.end() || !pid->is_number_integer() ||
      pid->get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
      pid->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(base::Error("missing or invalid \"pid\""));
  }
  auto name = platform::json::RequiredString(object, "name");
  if (!name) return std::unexpected(name.error());
  auto reason = platform::json::RequiredString(object, "reason");
  if (!reason) return std::unexpected(reason.error());
  auto raised_at = platform::json::RequiredDate(object, "raisedAt");
  if (!raised_at) return std::unexpected(raised_at.error());
  return RecordedException{.pid = static_cast<std::int32_t>(pid->get<std::int64_t>()),
                           .name = std::move(*name),
                           .reason = std::move(*reason),
                           .raised_at = *raised_at};
}

}  // namespace core
