#include "virir/internal/repositories/paths.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "base/private_dir.h"

namespace repositories {

namespace {

// `path` (clean and absolute) with its symbolic links resolved. A missing tail is kept as
// written below the deepest ancestor that exists, which is resolved.
std::string Resolve(const std::string& path) {
  std::string existing = path;
  std::string tail;
  while (true) {
    char buffer[PATH_MAX];
    if (::realpath(existing.c_str(), buffer) != nullptr) {
      std::string resolved = buffer;
      if (tail.empty()) return resolved;
      return resolved == "/" ? "/" + tail : resolved + "/" + tail;
    }
    if (existing == "/") return path;
    const std::size_t slash = existing.rfind('/');
    const std::string name = existing.substr(slash + 1);
    tail = tail.empty() ? name : name + "/" + tail;
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
}

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/') return CleanPath(tmpdir);
  return "/tmp";
}

}  // namespace

std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

bool PathWithin(std::string_view path, std::string_view base) {
  if (base == "/") return true;
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || path[base.size()] == '/';
}

std::optional<ResolvedPath> ResolveRemovablePath(const std::string& path, const RootTable& roots) {
  if (path == "/" || path.empty() || path.front() != '/') return std::nullopt;
  const std::size_t slash = path.rfind('/');
  ResolvedPath resolved{Resolve(slash == 0 ? "/" : path.substr(0, slash)), path.substr(slash + 1)};
  const std::string full =
      resolved.parent == "/" ? "/" + resolved.name : resolved.parent + "/" + resolved.name;

  std::vector<std::string> allowed{Resolve(TemporaryFolder())};
  if (base::Result<std::filesystem::path> private_dir = base::PrivateDir()) {
    allowed.push_back(Resolve(CleanPath(private_dir->string())));
  }
  for (const auto& [key, root] : roots) allowed.push_back(Resolve(root));

  std::vector<std::string> kept{"/"};
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    kept.push_back(Resolve(CleanPath(home)));
  }
  kept.insert(kept.end(), allowed.begin(), allowed.end());
  for (const std::string& folder : kept) {
    if (PathWithin(folder, full)) return std::nullopt;  // the folder itself or an ancestor
  }
  for (const std::string& folder : allowed) {
    if (folder != "/" && PathWithin(full, folder)) return resolved;
  }
  return std::nullopt;
}

}  // namespace repositories
