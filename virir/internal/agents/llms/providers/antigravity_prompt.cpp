#include "virir/internal/agents/llms/providers/antigravity_prompt.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <memory>
#include <set>

#include "base/go_format.h"
#include "base/task_group.h"
#include "virir/internal/agents/llms/providers/cli_routines.h"
#include "virir/internal/agents/llms/providers/cli_session.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/queue.h"
#include "virir/internal/utils/acp/wire.h"

namespace providers {
namespace {

namespace wire = acp::wire;
using Document = entities::json::Document;

constexpr std::string_view kToolsRefused = "Direri workflows don't run Antigravity tools";
constexpr std::string_view kSearchTool = "search_web";
// How long the "session/cancel" notice may take to write once the request has ended.
constexpr std::chrono::seconds kCancelWriteLimit{5};

const Document* Member(const Document* object, std::string_view name) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(name);
  return it == object->end() ? nullptr : &*it;
}

std::string Text(const Document* object, std::string_view name) {
  const Document* value = Member(object, name);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::int64_t Count(const Document* object, std::string_view name) {
  const Document* value = Member(object, name);
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto count = value->get<std::uint64_t>();
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(count > kMax ? kMax : count);
  }
  if (value->is_number_integer()) return std::max<std::int64_t>(value->get<std::int64_t>(), 0);
  return 0;
}

std::int64_t Sum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

std::optional<Document> ParseObject(std::string_view text) {
  base::Result<Document> document = entities::json::Parse(text);
  if (!document || !document->is_object()) return std::nullopt;
  return *std::move(document);
}

}  // namespace

antigravityUsage& antigravityUsage::operator+=(const antigravityUsage& other) {
  inputTokens = Sum(inputTokens, other.inputTokens);
  cachedReadTokens = Sum(cachedReadTokens, other.cachedReadTokens);
  outputTokens = Sum(outputTokens, other.outputTokens);
  thoughtTokens = Sum(thoughtTokens, other.thoughtTokens);
  return *this;
}

std::optional<antigravityUpdate> parseAntigravityUpdate(std::string_view params) {
  std::optional<Document> document = ParseObject(params);
  if (!document) return std::nullopt;
  const Document* update = Member(&*document, wire::kUpdate);
  if (update == nullptr || !update->is_object()) return std::nullopt;
  antigravityUpdate out;
  out.sessionId = Text(&*document, wire::kSessionID);
  out.sessionUpdate = Text(update, wire::kSessionUpdateKind);
  out.toolCallId = Text(update, wire::kToolCallID);
  out.name = Text(update, wire::kToolName);
  out.status = Text(update, wire::kToolStatus);
  out.query = Text(Member(update, wire::kRawInput), wire::kQuery);
  const Document* content = Member(update, wire::kContent);
  out.contentType = Text(content, wire::kType);
  out.contentText = Text(content, wire::kText);
  return out;
}

base::Result<antigravityPromptResult> parseAntigravityPromptResult(std::string_view result) {
  std::optional<Document> document = ParseObject(result);
  if (!document) {
    return base::Fail("decode Antigravity prompt result: " + base::QuoteForError(result) +
                      " is no JSON object");
  }
  antigravityPromptResult out;
  out.stopReason = Text(&*document, wire::kStopReason);
  const Document* usage = Member(&*document, wire::kUsage);
  out.usage.inputTokens = Count(usage, wire::kInputTokens);
  out.usage.cachedReadTokens = Count(usage, wire::kCachedReadTokens);
  out.usage.outputTokens = Count(usage, wire::kOutputTokens);
  out.usage.thoughtTokens = Count(usage, wire::kThoughtTokens);
  return out;
}

acp::Message antigravityDecline(const acp::Message& request) {
  acp::Message answer;
  answer.ID = request.ID;
  if (request.Method == wire::kElicitationCreate) {
    answer.Result = Document{{wire::kAction, wire::kActionDecline}}.dump();
  } else if (request.Method == wire::kSessionRequestPermission) {
    std::string option_id;
    if (std::optional<Document> params = ParseObject(request.Params)) {
      if (const Document* options = Member(&*params, wire::kOptions);
          options != nullptr && options->is_array()) {
        for (const Document& option : *options) {
          if (Text(&option, wire::kPermissionKind) == wire::kPermissionRejectOnce) {
            option_id = Text(&option, wire::kPermissionOptionID);
            break;
          }
        }
      }
    }
    Document outcome = option_id.empty() ? Document{{wire::kOutcome, wire::kOutcomeCancelled}}
                                         : Document{{wire::kOutcome, wire::kOutcomeSelected},
                                                    {wire::kPermissionOptionID, option_id}};
    answer.Result = Document{{wire::kOutcome, std::move(outcome)}}.dump(
        -1, ' ', false, Document::error_handler_t::replace);
  } else {
    answer.Error = acp::RPCError{wire::kMethodNotFound, std::string(kToolsRefused)};
  }
  return answer;
}

namespace {

// The state of one prompt while its answer is awaited.
class PromptReader {
 public:
  PromptReader(const base::Context& ctx, acp::Client& client, std::string_view session_id,
               const DeltaCallback& on_delta)
      : ctx_(ctx), client_(client), session_id_(session_id), on_delta_(on_delta) {}

  // Takes one message of the CLI.
  base::Result<void> Take(const acp::Message& message) {
    last_sequence_ = std::max(last_sequence_, message.Sequence);
    if (message.IsRequest()) {
      outcome_.declined = true;
      if (base::Result<void> written = client_.write(ctx_, antigravityDecline(message)); !written) {
        return std::unexpected(written.error().Wrap("answer Antigravity request"));
      }
      return {};
    }
    if (message.Method != wire::kSessionUpdate) return {};
    std::optional<antigravityUpdate> update = parseAntigravityUpdate(message.Params);
    if (!update || update->sessionId != session_id_) return {};
    if (update->sessionUpdate == wire::kAgentMessageChunk) {
      Append(outcome_.answer, StreamDeltaType::Text, update->contentText);
    } else if (update->sessionUpdate == wire::kAgentThoughtChunk) {
      Append(outcome_.thinking, StreamDeltaType::Thinking, update->contentText);
    } else if (update->sessionUpdate == wire::kToolCall ||
               update->sessionUpdate == wire::kToolCallUpdate) {
      Search(*update);
    }
    return {};
  }

  std::uint64_t last_sequence() const { return last_sequence_; }
  AntigravityPromptOutcome& outcome() { return outcome_; }

 private:
  void Append(std::string& to, StreamDeltaType type, const std::string& text) {
    to += text;
    if (!text.empty() && on_delta_) on_delta_(StreamDelta{type, text, nullptr});
  }

  // A web search; an update that leaves the tool's name out (it keeps the name it had) counts
  // when its call was a search.
  void Search(const antigravityUpdate& update) {
    if (update.name == kSearchTool) {
      searches_.insert(update.toolCallId);
    } else if (!update.name.empty() || !searches_.contains(update.toolCallId)) {
      return;
    }
    if (!on_delta_) return;
    auto activity = std::make_shared<HostedToolActivity>();
    activity->ID = update.toolCallId;
    activity->Kind = HostedToolKind::WebSearch;
    activity->Query = update.query;
    activity->Completed = update.status == wire::kToolStatusCompleted;
    on_delta_(StreamDelta{StreamDeltaType::HostedTool, "", std::move(activity)});
  }

  const base::Context& ctx_;
  acp::Client& client_;
  std::string_view session_id_;
  const DeltaCallback& on_delta_;
  AntigravityPromptOutcome outcome_;
  std::set<std::string, std::less<>> searches_;
  std::uint64_t last_sequence_ = 0;
};

base::Error Exited(acp::Client& client) {
  const std::optional<base::Error> err = client.Err();
  return base::Error("Antigravity exited without a result; check its sign-in in Direri Set up: " +
                     (err ? err->message() : std::string(base::kNilText)));
}

}  // namespace

base::Result<AntigravityPromptOutcome> antigravityPrompt(const base::Context& ctx,
                                                         acp::Client& client,
                                                         std::string_view session_id,
                                                         const nlohmann::json& blocks,
                                                         const DeltaCallback& on_delta) {
  const nlohmann::json params = {{wire::kSessionID, session_id}, {wire::kPrompt, blocks}};
  base::Result<acp::Pending> pending =
      client.Send(ctx, wire::kSessionPrompt,
                  params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!pending) return std::unexpected(pending.error());

  // The waiter hands the answer over and wakes the reader below.
  entities::Queue<base::Result<std::string>> report(1);
  base::Context::Cancellable answered = ctx.WithCancel();
  base::TaskGroup waiter(ctx);
  if (!waiter.TryStart([&](const base::Context& task_ctx) {
        WaitForPrompt<std::string>(
            [&]() -> base::Result<std::string> {
              std::string raw;
              if (base::Result<void> got = pending->Wait(task_ctx, &raw); !got) {
                return std::unexpected(got.error());
              }
              return raw;
            },
            report);
        answered.cancel();
      })) {
    return base::Fail("Antigravity prompt: no thread to wait for the answer");
  }

  PromptReader reader(ctx, client, session_id, on_delta);
  while (true) {
    const base::Context silence = answered.context.WithTimeout(kCLISilenceLimit);
    if (std::optional<acp::Message> message = client.Events.Pop(silence)) {
      if (base::Result<void> taken = reader.Take(*message); !taken) {
        return std::unexpected(taken.error());
      }
      continue;
    }
    std::optional<base::Result<std::string>> answer = report.TryPop();
    if (answer && answer->has_value()) {
      // Everything the CLI wrote before its answer belongs to the turn.
      while (reader.last_sequence() < pending->EventsBefore()) {
        std::optional<acp::Message> message = client.Events.Pop(ctx);
        if (!message) break;
        if (base::Result<void> taken = reader.Take(*message); !taken) {
          return std::unexpected(taken.error());
        }
      }
      base::Result<antigravityPromptResult> result = parseAntigravityPromptResult(**answer);
      if (!result) return std::unexpected(result.error());
      if (result->stopReason != wire::kStopEndTurn) {
        const base::ValueForError reason = base::CutForError(result->stopReason);
        return base::Fail("Antigravity turn ended: " + reason.text + reason.note);
      }
      AntigravityPromptOutcome outcome = std::move(reader.outcome());
      outcome.usage = result->usage;
      return outcome;
    }
    if (ctx.Done()) {
      acp::Message cancel;
      cancel.Method = std::string(wire::kSessionCancel);
      cancel.Params = nlohmann::json{{wire::kSessionID, session_id}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace);
      // The request has ended, so the notice gets a short time of its own.
      [[maybe_unused]] base::Result<void> written =
          client.write(base::Context(ctx.shared_clock()).WithTimeout(kCancelWriteLimit), cancel);
      return std::unexpected(*ctx.Err());
    }
    if (client.Err()) return std::unexpected(Exited(client));
    if (answer) return std::unexpected(answer->error());
    if (client.Events.Closed()) return std::unexpected(Exited(client));
    // What is left is the silence limit.
    return base::Fail("Antigravity stopped responding; next turn will start a new session");
  }
}

}  // namespace providers
