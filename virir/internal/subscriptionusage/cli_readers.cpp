#include "virir/internal/subscriptionusage/cli_readers.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/private_dir.h"
#include "base/task_group.h"
#include "platform/process/run.h"
#include "schemas/rules/ids/uuid.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/subscriptionusage/cli_answers.h"
#include "virir/internal/utils/claudecode/client.h"
#include "virir/internal/utils/codexappserver/client.h"

namespace subscriptionusage {
namespace {

using entities::json::Document;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "";
}

}  // namespace

void readCodex(const base::Context& ctx, const std::string& path, Entry& entry) {
  const std::string home = HomeFolder();
  if (home.empty()) return;
  base::Result<std::unique_ptr<codexappserver::Client>> started =
      codexappserver::Start(ctx, path, home);
  if (!started) return;
  codexappserver::Client& client = **started;
  base::TaskGroup drain(ctx);
  drain.Start([&client](const base::Context& drain_ctx) {
    while (client.Events.Pop(drain_ctx)) {
    }
  });
  struct Closer {
    codexappserver::Client& client;
    ~Closer() { client.Close(); }
  } closer{client};

  std::string result;
  if (!client.Call(ctx, "account/read", "{}", &result)) return;
  base::Result<Document> account = entities::json::Parse(result);
  if (!account || !codexAccount(*account, entry)) return;
  if (!client.Call(ctx, "account/rateLimits/read", "{}", &result)) return;
  base::Result<Document> limits = entities::json::Parse(result);
  if (!limits) return;
  codexRateLimits(*limits, entry);
}

void readClaudeCode(const base::Context& ctx, const std::string& path, Entry& entry) {
  platform::process::RunOptions status;
  status.argv = {path, "auth", "status", "--json"};
  status.unset_env = claudecode::WithheldNames(/*isolated=*/true);
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, status);
  if (!run || !claudeAuthStatus(run->output, run->Succeeded(), entry)) return;

  claudecode::Options options;
  options.Path = path;
  const char* tmpdir = std::getenv("TMPDIR");
  options.Dir = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  options.SessionID = rules::ids::NewUuid();
  options.PermissionMode = "dontAsk";
  options.NoSessionPersistence = true;
  options.Isolated = true;
  base::Result<std::unique_ptr<claudecode::Client>> started = claudecode::Start(ctx, options);
  if (!started) return;
  claudecode::Client& client = **started;
  base::TaskGroup drain(ctx);
  drain.Start([&client](const base::Context& drain_ctx) {
    while (client.Events.Pop(drain_ctx)) {
    }
  });
  struct Closer {
    claudecode::Client& client;
    ~Closer() { client.Close(); }
  } closer{client};

  if (!client.Request(ctx, Document{{"subtype", "initialize"}})) return;
  base::Result<Document> usage = client.Request(ctx, Document{{"subtype", "get_usage"}});
  if (!usage) return;
  claudeUsage(*usage, entry);
}

void readAntigravity(const base::Context& ctx, const std::string& path, Entry& entry) {
  base::Result<std::filesystem::path> private_dir = base::PrivateDir();
  if (!private_dir) return;
  std::string pattern = (*private_dir / kAntigravityFolderPrefix).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;
  struct Remover {
    std::filesystem::path folder;
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remover{pattern};

  platform::process::RunOptions options;
  options.argv = {path, "-p", "/usage", "--output-format", "json"};
  options.working_dir = pattern;
  options.unset_env = {"ACCESS_TOKEN", "GEMINI_API_KEY", "GOOGLE_API_KEY"};
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, options);
  if (!run) return;
  antigravityUsage(run->output, entry);
}

}  // namespace subscriptionusage
