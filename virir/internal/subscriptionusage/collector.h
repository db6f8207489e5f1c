#pragma once

// How much of the user's AI subscriptions and API credit is left on this computer: for each
// coding CLI (Codex, Claude Code, Antigravity) and each provider API key configured on the
// workstation, whether the connection works and its usage windows, as one snapshot.
//
// A read takes the collector's lock for its whole length, so concurrent reads wait and share
// one result; a snapshot is kept for 60 s. Every source is read by a worker task of its own,
// all at the same time, each within 30 s.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/subscriptionusage/api_readers.h"
#include "virir/internal/subscriptionusage/summary.h"

namespace subscriptionusage {

// A snapshot younger than this is returned again.
inline constexpr std::chrono::seconds kSnapshotLifetime{60};
// Each source's reader runs within this long.
inline constexpr std::chrono::seconds kReaderTimeLimit{30};

// The message of an entry until its reader writes its own.
inline constexpr std::string_view kCouldNotCheck =
    "Could not check this connection. Try again later.";

struct Options {
  std::string CodexPath;
  std::string ClaudePath;
  std::string AntigravityPath;
  std::string WorkstationID;
  std::string WorkstationName;
  // Key name to API key: "elevenlabs", "deepseek", "openrouter", "openrouter_management",
  // "openai", "anthropic", "gemini", "grok", "groq".
  std::map<std::string, std::string> APIKeys;
};

// What the collector reads beside its options; tests replace them.
struct Settings {
  // The current UTC time ("checked_at", "observed_at" and the cache's age); empty: the system's.
  entities::Clock now;
  APIAddresses api_addresses;
  // The three CLI readers; empty: the real ones.
  Reader codex;
  Reader claude_code;
  Reader antigravity;
};

class Collector {
 public:
  explicit Collector(Options options, Settings settings = {});

  // A snapshot of the usage; never fails (problems are written into the entries). The same
  // snapshot is shared with later callers, who must not change it. A snapshot read under a
  // context that ended is returned but not kept.
  entities::Ref<entities::SubscriptionUsageArtifact> Read(const base::Context& ctx);

  const Options& options() const { return options_; }

 private:
  entities::Time Now() const;

  const Options options_;
  Settings settings_;
  std::mutex mu_;
  entities::Ref<entities::SubscriptionUsageArtifact> last_;  // under mu_
};

// A collector with no last snapshot.
std::unique_ptr<Collector> New(Options options);

}  // namespace subscriptionusage
