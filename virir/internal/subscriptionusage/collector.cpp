#include "virir/internal/subscriptionusage/collector.h"

#include <utility>
#include <vector>

#include "base/task_group.h"
#include "base/text.h"
#include "virir/internal/subscriptionusage/cli_readers.h"

namespace subscriptionusage {
namespace {

struct Source {
  std::string provider;
  std::string display_name;
  std::string value;  // the CLI path or the key, trimmed
  Reader reader;
};

// How long before `now` the instant `then` lies (negative when it lies after).
std::chrono::nanoseconds Age(const entities::Time& now, const entities::Time& then) {
  return std::chrono::seconds(now.UnixSeconds() - then.UnixSeconds()) +
         std::chrono::nanoseconds(now.Nanos() - then.Nanos());
}

}  // namespace

Collector::Collector(Options options, Settings settings)
    : options_(std::move(options)), settings_(std::move(settings)) {
  if (!settings_.codex) settings_.codex = readCodex;
  if (!settings_.claude_code) settings_.claude_code = readClaudeCode;
  if (!settings_.antigravity) settings_.antigravity = readAntigravity;
}

entities::Time Collector::Now() const {
  return settings_.now ? settings_.now() : entities::Time::Now();
}

entities::Ref<entities::SubscriptionUsageArtifact> Collector::Read(const base::Context& ctx) {
  std::lock_guard lock(mu_);
  if (last_ && Age(Now(), last_->CheckedAt) < kSnapshotLifetime) return last_;

  auto snapshot = std::make_shared<entities::SubscriptionUsageArtifact>();
  snapshot->WorkstationID = options_.WorkstationID;
  snapshot->WorkstationName = options_.WorkstationName;
  snapshot->CheckedAt = Now();

  std::vector<Source> sources = {
      {"codex", "Codex", std::string(base::TrimSpace(options_.CodexPath)), settings_.codex},
      {"claude_code", "Claude Code", std::string(base::TrimSpace(options_.ClaudePath)),
       settings_.claude_code},
      {"antigravity", "Antigravity", std::string(base::TrimSpace(options_.AntigravityPath)),
       settings_.antigravity},
  };
  for (APISource& api : configuredAPIs(options_.APIKeys, settings_.api_addresses)) {
    sources.push_back({std::move(api.provider), std::move(api.display_name), std::move(api.key),
                       std::move(api.reader)});
  }

  {
    base::TaskGroup workers(ctx);
    for (Source& source : sources) {
      if (source.value.empty()) continue;
      auto entry = std::make_shared<Entry>();
      entry->Provider = source.provider;
      entry->DisplayName = source.display_name;
      entry->ConnectionStatus = kConnectionUnknown;
      entry->UsageStatus = kUsageUnavailable;
      entry->Message = kCouldNotCheck;
      snapshot->Providers.push_back(entry);
      workers.Start([this, entry, &source](const base::Context& worker_ctx) {
        source.reader(worker_ctx.WithTimeout(kReaderTimeLimit), source.value, *entry);
        if (entry->ConnectionStatus == kConnected) entry->ObservedAt = Now();
      });
    }
    workers.Wait();
  }

  if (!ctx.Done()) last_ = snapshot;
  return snapshot;
}

std::unique_ptr<Collector> New(Options options) {
  return std::make_unique<Collector>(std::move(options));
}

}  // namespace subscriptionusage
