#pragma once

// How much of the user's AI subscriptions and API credit is left on this computer.
//
// Until the usage readers exist, a collector reads no snapshot and a summary is empty.

#include <map>
#include <string>

#include "base/context.h"
#include "virir/internal/entities/artifact.h"

namespace subscriptionusage {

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

class Collector {
 public:
  explicit Collector(Options options) : options_(std::move(options)) {}

  // A snapshot of the usage, or none (always none for now).
  entities::Ref<entities::SubscriptionUsageArtifact> Read(const base::Context& ctx);

  const Options& options() const { return options_; }

 private:
  Options options_;
};

// The text summary of a snapshot for the model; empty for none (and, for now, for any).
std::string Summary(const entities::SubscriptionUsageArtifact* snapshot);

}  // namespace subscriptionusage
