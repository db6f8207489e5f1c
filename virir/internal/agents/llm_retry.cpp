#include "virir/internal/agents/llm_retry.h"

#include <re2/re2.h>

#include "base/context.h"
#include "virir/internal/agents/compaction_plan.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace agents {

namespace {

const RE2& QuotaPattern() {
  static const RE2 pattern(
      "(?i)insufficient_quota|out of budget|quota exceeded|billing|usage limit reached|"
      "subscription_sharing_usage_limit_exceeded");
  return pattern;
}

const RE2& TransientPattern() {
  static const RE2 pattern(
      "(?i)overloaded|server_busy|servers are currently busy|high demand|at capacity|"
      "rate.?limit|too many requests|\\b429\\b|\\b50[0234]\\b|\\b52[04]\\b|"
      "service.?unavailable|server.?error|internal.?error|provider.?returned.?error|"
      "network.?error|connection.?(error|refused|lost|reset)|other side closed|broken pipe|"
      "timed? out|timeout|websocket.?(closed|error)|abnormal closure|unexpected eof|"
      "ended without|stream ended before|you can retry your request|try your request again|"
      "please retry your request|subscription_sharing_usage_unavailable|"
      "subscription_sharing_user_unavailable");
  return pattern;
}

}  // namespace

bool isRetryableLLMError(const std::optional<base::Error>& error) {
  if (!error) return false;
  if (error->Is(base::kCanceled) || error->Is(base::kDeadlineExceeded)) return false;
  // A request longer than the model accepts: compaction answers it, not another attempt.
  if (isContextOverflowError(*error)) return false;
  const std::string& text = error->message();
  if (RE2::PartialMatch(text, QuotaPattern())) return false;
  if (error->Is(providers::ErrUnexpectedEOF)) return true;
  return RE2::PartialMatch(text, TransientPattern());
}

}  // namespace agents
