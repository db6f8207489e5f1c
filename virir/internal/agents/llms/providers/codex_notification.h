#pragma once

// The parameters of the Codex app server's notifications, as far as the Codex back-end reads
// them. Parsing never fails: members that are missing or of another type stay empty, and
// parameters that are not a JSON object leave everything empty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace providers {

// Token counts of one model call ("tokenUsage"."last"); negative or non-integer counts read 0.
struct codexTokens {
  std::int64_t cachedInputTokens = 0;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t reasoningOutputTokens = 0;
};

struct codexWebSearchAction {
  std::string type;
  std::string query;
  std::string url;
  std::string pattern;
};

struct codexItem {
  std::string id;
  std::string type;
  std::string text;
  std::string query;
  std::optional<codexWebSearchAction> action;
};

struct codexTurnError {
  std::string message;
  std::string codexErrorInfo;  // the raw JSON of "codexErrorInfo"; empty when absent
};

struct codexTurn {
  std::string id;
  std::string status;
  std::optional<codexTurnError> error;
};

struct codexError {
  std::string message;
};

struct codexNotification {
  std::string threadId;
  std::string turnId;
  std::string itemId;
  std::string delta;
  codexItem item;
  codexTurn turn;
  codexTokens lastTokenUsage;
  std::optional<codexError> error;
  bool willRetry = false;
};

// The notification parameters of `params` (raw JSON; empty reads as none).
codexNotification parseCodexNotification(std::string_view params);

}  // namespace providers
