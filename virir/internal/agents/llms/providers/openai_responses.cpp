#include "virir/internal/agents/llms/providers/openai_responses.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "base/go_format.h"
#include "base/json_nesting.h"
#include "base/text.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/llms/providers/openai_responses_wire.h"
#include "virir/internal/entities/json.h"

namespace providers {
namespace {

using nlohmann::json;

using namespace openai_wire;

constexpr std::string_view kEventReasoningDeltas[] = {
    kEventReasoningDelta, kEventReasoningTextDelta, kEventReasoningSummaryDelta,
    kEventReasoningSummaryTextDelta};
constexpr std::string_view kEventReasoningDones[] = {
    kEventReasoningTextDone, kEventReasoningSummaryDone, kEventReasoningSummaryTextDone};
// A type longer than this that begins with kEventImageGenerationPrefix marks image generation.
constexpr std::size_t kImageGenerationTypeMin = 30;

bool OneOf(std::string_view type, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (type == name) return true;
  }
  return false;
}

// One decoded event of the stream; members missing or null stay empty.
struct openAIResponseEvent {
  std::string type;
  json delta;
  std::string text;
  json part;
  std::int64_t output_index = 0;
  std::optional<json> item;
  std::optional<json> response;
  json error;
  std::int64_t usage_input_tokens = 0;
  std::int64_t usage_output_tokens = 0;
};

bool Present(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && !it->is_null();
}

base::Result<std::string> StringMember(const json& object, const char* key) {
  if (!Present(object, key)) return std::string();
  const json& value = object.at(key);
  if (!value.is_string()) {
    return base::Fail(std::string("member ") + key + " is not a string");
  }
  return value.get<std::string>();
}

base::Result<std::int64_t> IntegerMember(const json& object, const char* key) {
  if (!Present(object, key)) return 0;
  const json& value = object.at(key);
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return base::Fail(std::string("member ") + key + " is out of range");
    }
    return value.get<std::int64_t>();
  }
  return base::Fail(std::string("member ") + key + " is not an integer");
}

base::Result<std::optional<json>> ObjectMember(const json& object, const char* key) {
  if (!Present(object, key)) return std::optional<json>();
  const json& value = object.at(key);
  if (!value.is_object()) return base::Fail(std::string("member ") + key + " is not an object");
  return std::optional<json>(value);
}

base::Result<openAIResponseEvent> DecodeEvent(const json& raw) {
  openAIResponseEvent event;
  if (raw.is_null()) return event;
  if (!raw.is_object()) return base::Fail("decode OpenAI Responses event: not an object");
  const auto fail = [](const base::Error& error) {
    return base::Fail("decode OpenAI Responses event: " + error.message());
  };
  auto type = StringMember(raw, kType);
  if (!type) return fail(type.error());
  event.type = std::move(*type);
  auto text = StringMember(raw, kText);
  if (!text) return fail(text.error());
  event.text = std::move(*text);
  auto index = IntegerMember(raw, kOutputIndex);
  if (!index) return fail(index.error());
  event.output_index = *index;
  auto item = ObjectMember(raw, kItem);
  if (!item) return fail(item.error());
  event.item = std::move(*item);
  auto response = ObjectMember(raw, kResponse);
  if (!response) return fail(response.error());
  event.response = std::move(*response);
  auto usage = ObjectMember(raw, kUsage);
  if (!usage) return fail(usage.error());
  if (*usage) {
    auto input = IntegerMember(**usage, kInputTokens);
    if (!input) return fail(input.error());
    auto output = IntegerMember(**usage, kOutputTokens);
    if (!output) return fail(output.error());
    event.usage_input_tokens = *input;
    event.usage_output_tokens = *output;
  }
  if (Present(raw, kDelta)) event.delta = raw.at(kDelta);
  if (Present(raw, kPart)) event.part = raw.at(kPart);
  if (Present(raw, kError)) event.error = raw.at(kError);
  return event;
}

std::string Encode(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The after-output rule: once output has started, an error also carries
// kOpenAIOutputStarted.
base::Error MarkOutputStarted(base::Error error, bool started) {
  if (!started || error.Is(kOpenAIOutputStarted)) return error;
  return error.Wrap(kOpenAIOutputStarted, kOpenAIOutputStarted.name());
}

void Send(const DeltaCallback& on_delta, StreamDeltaType type, std::string text) {
  if (!on_delta) return;
  StreamDelta delta;
  delta.Type = type;
  delta.Text = std::move(text);
  on_delta(delta);
}

// The completed response with its output filled from the items of "response.output_item.done"
// when it has none of its own.
json withOpenAIWebSocketOutput(const std::optional<json>& response,
                               const std::map<std::int64_t, json>& items) {
  json completed = response ? *response : json::object();
  const auto output = completed.find(kOutput);
  if (output != completed.end() && output->is_array() && !output->empty()) return completed;
  if (items.empty()) return completed;
  json list = json::array();
  for (const auto& [index, item] : items) list.push_back(item);
  completed[kOutput] = std::move(list);
  return completed;
}

// The hosted-tool view of an output item; none when the item does not decode.
struct HostedToolItem {
  std::string type;
  std::string id;
  std::string action_type;
  std::string query;
  std::vector<std::string> queries;
  std::string url;
  std::string pattern;
};

std::optional<HostedToolItem> DecodeHostedToolItem(const json& item) {
  HostedToolItem view;
  if (item.is_null()) return view;
  if (!item.is_object()) return std::nullopt;
  auto type = StringMember(item, kType);
  auto id = StringMember(item, kId);
  if (!type || !id) return std::nullopt;
  view.type = std::move(*type);
  view.id = std::move(*id);
  if (!Present(item, kAction)) return view;
  const json& action = item.at(kAction);
  if (!action.is_object()) return std::nullopt;
  auto action_type = StringMember(action, kType);
  auto query = StringMember(action, kQuery);
  auto url = StringMember(action, kUrl);
  auto pattern = StringMember(action, kPattern);
  if (!action_type || !query || !url || !pattern) return std::nullopt;
  view.action_type = std::move(*action_type);
  view.query = std::move(*query);
  view.url = std::move(*url);
  view.pattern = std::move(*pattern);
  if (Present(action, kQueries)) {
    const json& queries = action.at(kQueries);
    if (!queries.is_array()) return std::nullopt;
    for (const json& entry : queries) {
      if (entry.is_null()) {
        view.queries.emplace_back();
      } else if (entry.is_string()) {
        view.queries.push_back(entry.get<std::string>());
      } else {
        return std::nullopt;
      }
    }
  }
  return view;
}

}  // namespace

base::Result<nlohmann::json> decodeOpenAIEventJSON(std::string_view text) {
  constexpr int kLimit = static_cast<int>(kMaxOpenAIEventDepth);
  if (base::JSONNestingDepth(text, kLimit) > kLimit) {
    return base::Fail("JSON nested deeper than " + std::to_string(kMaxOpenAIEventDepth) +
                      " levels");
  }
  try {
    return json::parse(text);
  } catch (const json::parse_error& error) {
    return base::Fail("invalid JSON at byte " + std::to_string(error.byte));
  } catch (const std::exception&) {
    return base::Fail("invalid JSON");
  }
}

void emitOpenAIHostedTool(const std::string& item_json, bool completed,
                          const DeltaCallback& on_delta) {
  if (!on_delta) return;
  auto item = decodeOpenAIEventJSON(item_json);
  if (!item) return;
  const std::optional<HostedToolItem> view = DecodeHostedToolItem(*item);
  if (!view || view->type != kItemWebSearchCall || view->id.empty()) return;
  auto activity = std::make_shared<HostedToolActivity>();
  activity->ID = view->id;
  activity->Kind = HostedToolKind::WebSearch;
  activity->Query = view->query;
  activity->URL = view->url;
  activity->Completed = completed;
  if (view->action_type == kActionOpenPage) {
    activity->Kind = HostedToolKind::OpenPage;
  } else if (view->action_type == kActionFindInPage) {
    activity->Kind = HostedToolKind::FindInPage;
    activity->Query = view->pattern;
  } else if (activity->Query.empty() && !view->queries.empty()) {
    activity->Query = view->queries.front();
  }
  StreamDelta delta;
  delta.Type = StreamDeltaType::HostedTool;
  delta.HostedTool = std::move(activity);
  on_delta(delta);
}

base::Result<openAIWebSocketResult> readOpenAIResponseEvents(const base::Context& ctx,
                                                             const OpenAIEventSource& next,
                                                             const DeltaCallback& on_delta) {
  std::string content;
  std::string reasoning;
  std::map<std::int64_t, json> items;
  bool image_generation = false;
  const auto fail = [&](base::Error error) -> base::Result<openAIWebSocketResult> {
    const bool started = !content.empty() || !reasoning.empty() || image_generation;
    return std::unexpected(MarkOutputStarted(std::move(error), started));
  };

  while (true) {
    base::Result<std::optional<std::string>> text = next();
    if (!text || !*text) {
      base::Error error =
          text ? base::Error(ErrUnexpectedEOF, std::string(ErrUnexpectedEOF.name())) : text.error();
      if (auto cause = ctx.Cause()) error = *cause;
      return fail(error.Wrap("OpenAI Responses stream read failed"));
    }
    auto raw = decodeOpenAIEventJSON(**text);
    if (!raw) return fail(raw.error().Wrap("decode OpenAI Responses event"));
    auto decoded = DecodeEvent(*raw);
    if (!decoded) return fail(decoded.error());
    openAIResponseEvent& event = *decoded;

    if (event.type.size() > kImageGenerationTypeMin &&
        event.type.starts_with(kEventImageGenerationPrefix)) {
      image_generation = true;
    }

    if (event.type == kEventError || event.type == kEventFailed) {
      json detail = event.error;
      if (detail.is_null() && event.response) {
        const auto inner = event.response->find(kError);
        if (inner != event.response->end()) detail = *inner;
      }
      if (detail.is_null()) detail = *raw;
      const base::ValueForError shown = base::CutForError(Encode(detail));
      return fail(base::Error("OpenAI Responses stream returned " + event.type + ": " + shown.text +
                              shown.note));
    }
    if (event.type == kEventCompleted || event.type == kEventDone ||
        event.type == kEventIncomplete) {
      openAIWebSocketResult result;
      result.completedResponse = withOpenAIWebSocketOutput(event.response, items);
      const openAIUsage usage = openAIMapUsage(result.completedResponse, event.usage_input_tokens,
                                               event.usage_output_tokens);
      result.inputTokens = usage.inputTokens;
      result.outputTokens = usage.outputTokens;
      result.cacheReadInputTokens = usage.cacheReadInputTokens;
      result.content = std::move(content);
      result.reasoning = std::move(reasoning);
      return result;
    }
    if (event.type == kEventOutputTextDelta) {
      std::string delta = openAITextFromValue(event.delta);
      content += delta;
      if (!delta.empty()) Send(on_delta, StreamDeltaType::Text, std::move(delta));
    } else if (OneOf(event.type, kEventReasoningDeltas)) {
      std::string delta = openAITextFromValue(event.delta);
      if (delta.empty()) delta = event.text;
      if (!delta.empty()) {
        reasoning += delta;
        Send(on_delta, StreamDeltaType::Thinking, std::move(delta));
      }
    } else if (OneOf(event.type, kEventReasoningDones)) {
      std::string done = event.text;
      if (done.empty()) done = openAITextFromValue(event.delta);
      appendOpenAIThinkingTextIfNew(reasoning, done, on_delta);
    } else if (event.type == kEventReasoningSummaryPartDone) {
      appendOpenAIThinkingTextIfNew(reasoning, openAITextFromValue(event.part), on_delta);
      appendOpenAIThinkingSeparator(reasoning, on_delta);
    } else if (event.type == kEventOutputItemAdded || event.type == kEventOutputItemDone) {
      const bool done = event.type == kEventOutputItemDone;
      if (done && event.item) items[event.output_index] = *event.item;
      emitOpenAIHostedTool(Encode(event.item ? *event.item : json()), done, on_delta);
    }
  }
}

std::vector<std::string> openAIOutputItemsFromMap(const nlohmann::json& response) {
  std::vector<std::string> items;
  if (!response.is_object()) return items;
  const auto output = response.find(kOutput);
  if (output == response.end() || !output->is_array()) return items;
  for (const json& item : *output) {
    try {
      items.push_back(item.dump());
    } catch (const std::exception& error) {
      base::WriteOutputLine(
          stdout, std::string("failed to retain OpenAI response output item: ") + error.what());
      return {};
    }
  }
  return items;
}

std::string openAIMapOutputText(const nlohmann::json& response, bool reasoning) {
  std::string joined;
  if (!response.is_object()) return joined;
  const auto output = response.find(kOutput);
  if (output == response.end() || !output->is_array()) return joined;
  for (const json& item : *output) {
    if (!item.is_object()) continue;
    const auto type = item.find(kType);
    const bool is_reasoning = type != item.end() && type->is_string() && *type == kItemReasoning;
    if (is_reasoning != reasoning) continue;
    std::string text;
    if (reasoning && item.contains(kSummary)) text = openAITextFromValue(item.at(kSummary));
    if (text.empty() && item.contains(kContent)) text = openAITextFromValue(item.at(kContent));
    if (text.empty() && item.contains(kText)) text = openAITextFromValue(item.at(kText));
    if (text.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  return joined;
}

std::string openAITextFromValue(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string joined;
    for (const json& element : value) {
      std::string text = openAITextFromValue(element);
      if (text.empty()) continue;
      if (!joined.empty()) joined += ' ';
      joined += text;
    }
    return joined;
  }
  if (value.is_object()) {
    const auto text = value.find(kText);
    if (text != value.end() && text->is_string()) return text->get<std::string>();
    const auto content = value.find(kContent);
    if (content != value.end() && content->is_string()) return content->get<std::string>();
  }
  return {};
}

std::int64_t openAIMapNumber(const nlohmann::json& value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    if (!std::isfinite(number)) return 0;
    // 2^63 is the first double above the range.
    if (number >= 9223372036854775808.0) return kMax;
    if (number < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
  }
  if (value.is_string()) {
    std::string_view text = value.get_ref<const std::string&>();
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.starts_with('+')) return 0;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return number;
  }
  return 0;
}

openAIUsage openAIMapUsage(const nlohmann::json& response, std::int64_t fallback_input,
                           std::int64_t fallback_output) {
  openAIUsage usage{fallback_input, fallback_output, 0};
  if (!response.is_object()) return usage;
  const auto found = response.find(kUsage);
  if (found == response.end() || !found->is_object()) return usage;
  const json& counts = *found;
  const auto count = [&counts](const char* key) -> std::int64_t {
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : openAIMapNumber(*it);
  };
  if (const std::int64_t input = count(kInputTokens); input > 0) usage.inputTokens = input;
  if (const std::int64_t output = count(kOutputTokens); output > 0) usage.outputTokens = output;
  const auto details = counts.find(kInputTokensDetails);
  if (details != counts.end() && details->is_object()) {
    const auto cached = details->find(kCachedTokens);
    if (cached != details->end()) usage.cacheReadInputTokens = openAIMapNumber(*cached);
  }
  return usage;
}

void appendOpenAIThinkingTextIfNew(std::string& reasoning, const std::string& text,
                                   const DeltaCallback& on_delta) {
  if (text.empty() || reasoning.find(text) != std::string::npos) return;
  reasoning += text;
  Send(on_delta, StreamDeltaType::Thinking, text);
}

void appendOpenAIThinkingSeparator(std::string& reasoning, const DeltaCallback& on_delta) {
  if (reasoning.empty() || reasoning.ends_with("\n\n")) return;
  reasoning += "\n\n";
  Send(on_delta, StreamDeltaType::Thinking, "\n\n");
}

void appendReasoningIfNew(std::string& reasoning, const std::string& text) {
  appendOpenAIThinkingTextIfNew(reasoning, text, nullptr);
}

void appendReasoningSeparator(std::string& reasoning) {
  appendOpenAIThinkingSeparator(reasoning, nullptr);
}

}  // namespace providers
