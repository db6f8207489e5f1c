#include "rules/coding/thread_identity.h"

#include <fmt/format.h>

#include <filesystem>

#include "rules/coding/engine.h"
#include "rules/coding/text.h"

namespace rules::coding {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A folder path in a form that compares equal however it was spelled ("/a/b/" and "/a/./b").
std::string FolderKey(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

base::Result<std::string> NormalizeSessionName(std::string_view name) {
  std::string collapsed = CollapseSpace(name);
  if (CodePointCount(collapsed) > kMaxSessionNameLength) {
    return base::Fail(
        fmt::format("session names are at most {} characters", kMaxSessionNameLength));
  }
  return collapsed;
}

base::Result<std::array<uint8_t, 16>> ParseUuid(std::string_view text) {
  if (text.size() != 36) return base::Fail(fmt::format("invalid UUID length: {}", text.size()));
  std::array<uint8_t, 16> bytes{};
  size_t out = 0;
  for (size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return base::Fail("invalid UUID format");
      ++i;
      continue;
    }
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return base::Fail("invalid UUID format");
    bytes[out++] = static_cast<uint8_t>(high << 4 | low);
    i += 2;
  }
  return bytes;
}

base::Result<void> CheckResumeIdentity(const CodingSessionIdentity& stored,
                                       const CodingSessionIdentity& launch) {
  if (stored.native_session_id().empty()) return base::Fail("resume requires native session ID");
  auto stored_id = ParseUuid(stored.native_session_id());
  if (!stored_id) return std::unexpected(stored_id.error().Wrap("invalid native session ID"));
  const auto launch_id = ParseUuid(launch.native_session_id());
  const bool same = RunningEngine(stored.engine()) == RunningEngine(launch.engine()) && launch_id &&
                    *launch_id == *stored_id &&
                    stored.workstation_id() == launch.workstation_id() &&
                    FolderKey(stored.repo_path()) == FolderKey(launch.repo_path());
  if (!same) return base::Fail("resume identity does not match stored session");
  return {};
}

}  // namespace rules::coding
