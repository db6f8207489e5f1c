#pragma once

// One prompt of an Antigravity session: "session/prompt" sent, the session's updates folded into
// the answer, the thinking text and web-search activity while the answer is awaited, every
// request of the CLI declined, and the stop reason and token usage of the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/utils/acp/client.h"
#include "virir/internal/utils/acp/message.h"

namespace providers {

// The members of a "session/update" notification that a turn reads. Members of another type
// than expected read as absent.
struct antigravityUpdate {
  std::string sessionId;
  std::string sessionUpdate;
  std::string toolCallId;
  std::string name;
  std::string status;
  std::string query;  // "rawInput"."query"
  std::string contentType;
  std::string contentText;
};

// Token counts of a prompt's answer; absent, negative or unreadable counts read 0, counts
// beyond 64 bits the largest.
struct antigravityUsage {
  std::int64_t inputTokens = 0;
  std::int64_t cachedReadTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t thoughtTokens = 0;

  antigravityUsage& operator+=(const antigravityUsage& other);
};

struct antigravityPromptResult {
  std::string stopReason;
  antigravityUsage usage;
};

// The update of "session/update" params; none when they are no object or hold no "update"
// object.
std::optional<antigravityUpdate> parseAntigravityUpdate(std::string_view params);
// The answer of "session/prompt": "decode Antigravity prompt result: %w" when it is no object.
base::Result<antigravityPromptResult> parseAntigravityPromptResult(std::string_view result);

// The answer to a request of the CLI: "elicitation/create" declined; a permission rejected
// once when the request offers that, else cancelled; anything else refused with
// "Direri workflows don't run Antigravity tools".
acp::Message antigravityDecline(const acp::Message& request);

struct AntigravityPromptOutcome {
  std::string answer;
  std::string thinking;
  antigravityUsage usage;
  bool declined = false;  // a request of the CLI was declined
};

// Sends the blocks to the session and waits for the answer, taking the client's events
// meanwhile. "Antigravity turn ended: %s" (a stop reason other than "end_turn"), "Antigravity
// stopped responding; next turn will start a new session" (kCLISilenceLimit without a message),
// "Antigravity exited without a result; check its sign-in in Direri Set up: %v", the request
// context's error after "session/cancel" was written, and the errors of the request itself.
base::Result<AntigravityPromptOutcome> antigravityPrompt(const base::Context& ctx,
                                                         acp::Client& client,
                                                         std::string_view session_id,
                                                         const nlohmann::json& blocks,
                                                         const DeltaCallback& on_delta);

}  // namespace providers
