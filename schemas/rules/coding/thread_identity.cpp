#include "schemas/rules/coding/thread_identity.h"

#include <fmt/format.h>

#include <filesystem>

#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/coding/engine.h"
#include "schemas/rules/ids/uuid.h"

namespace rules::coding {
namespace {

// A folder path in a form that compares equal however it was spelled ("/a/b/" and "/a/./b").
std::string FolderKey(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

base::Result<std::string> NormalizeSessionName(std::string_view name) {
  std::string collapsed = base::CollapseSpace(name);
  if (base::CountCodePoints(collapsed) > kMaxSessionNameLength) {
    return base::Fail(
        fmt::format("session names are at most {} characters", kMaxSessionNameLength));
  }
  return collapsed;
}

base::Result<void> CheckResumeIdentity(const CodingSessionIdentity& stored,
                                       const CodingSessionIdentity& launch) {
  if (stored.native_session_id().empty()) return base::Fail("resume requires native session ID");
  auto stored_id = ids::ParseUuid(stored.native_session_id());
  if (!stored_id) return std::unexpected(stored_id.error().Wrap("invalid native session ID"));
  const auto launch_id = ids::ParseUuid(launch.native_session_id());
  const bool same = RunningEngine(stored.engine()) == RunningEngine(launch.engine()) && launch_id &&
                    *launch_id == *stored_id &&
                    stored.workstation_id() == launch.workstation_id() &&
                    FolderKey(stored.repo_path()) == FolderKey(launch.repo_path());
  if (!same) return base::Fail("resume identity does not match stored session");
  return {};
}

}  // namespace rules::coding
