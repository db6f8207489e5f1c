#include "virir/internal/utils/command_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/text.h"
#include "platform/process/run.h"

namespace utils {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The entries of `folder` sorted by name, or none when it cannot be read.
std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string ShellLookup(const base::Context& ctx, const std::string& shell, const std::string& flag,
                        const std::string& script) {
  platform::process::RunOptions options;
  options.argv = {shell, flag, script};
  options.unset_env = {"ACCESS_TOKEN", "DIRERI_TOKEN_SOCKET"};
  options.unset_env_suffixes = {"_API_KEY", "_SOCKET"};
  options.max_output = kMaxCommandLookupOutput;
  options.time_limit = kCommandLookupTimeLimit;
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, options);
  if (!run || !run->Succeeded() || run->output_cut) return "";
  return std::string(base::TrimSpace(run->output));
}

PiLookup DefaultPiLookup() {
  PiLookup lookup;
  const char* home = std::getenv("HOME");
  const std::string home_dir = home != nullptr ? home : "";
  if (!home_dir.empty()) lookup.fixed_paths.push_back(home_dir + "/.local/bin/pi");
  lookup.fixed_paths.push_back("/usr/local/bin/pi");
  lookup.fixed_paths.push_back("/opt/homebrew/bin/pi");
  if (!home_dir.empty()) lookup.version_folders.push_back(home_dir + "/.nvm/versions/node");
  lookup.version_folders.push_back("/opt/homebrew/Cellar/node");
  lookup.version_folders.push_back("/usr/local/Cellar/node");
  return lookup;
}

std::string FindPiCmdPath(const base::Context& ctx, const PiLookup& lookup) {
  for (const std::string& shell : lookup.shells) {
    std::string path = ShellLookup(ctx, shell, "-lc", "which pi");
    if (!path.empty()) return path;
  }
  for (const std::string& path : lookup.fixed_paths) {
    if (Exists(path)) return path;
  }
  for (const std::string& folder : lookup.version_folders) {
    const std::vector<std::string> entries = SortedEntries(folder);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const std::string path = folder + "/" + *it + "/bin/pi";
      if (Exists(path)) return path;
    }
  }
  return "";
}

std::string GetGoCmdPath() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] { path = ShellLookup(base::Context(), "bash", "-c", "which go"); });
  return path;
}

std::string GetPiCmdPath() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] { path = FindPiCmdPath(base::Context(), DefaultPiLookup()); });
  return path;
}

}  // namespace utils
