#pragma once

// The names of OpenAI's Responses protocol, spelled as the vendor speaks them: stream event
// types, the members of events, requests and output items read here, and their values.

#include <string_view>

namespace providers::openai_wire {

// The WebSocket endpoint's path after the base address.
inline constexpr std::string_view kResponsesPath = "/responses";
// The type every request over the WebSocket carries.
inline constexpr std::string_view kResponseCreate = "response.create";

// Stream event types.
inline constexpr std::string_view kEventError = "error";
inline constexpr std::string_view kEventFailed = "response.failed";
inline constexpr std::string_view kEventCompleted = "response.completed";
inline constexpr std::string_view kEventDone = "response.done";
inline constexpr std::string_view kEventIncomplete = "response.incomplete";
inline constexpr std::string_view kEventOutputTextDelta = "response.output_text.delta";
inline constexpr std::string_view kEventReasoningDelta = "response.reasoning.delta";
inline constexpr std::string_view kEventReasoningTextDelta = "response.reasoning_text.delta";
inline constexpr std::string_view kEventReasoningSummaryDelta = "response.reasoning_summary.delta";
inline constexpr std::string_view kEventReasoningSummaryTextDelta =
    "response.reasoning_summary_text.delta";
inline constexpr std::string_view kEventReasoningTextDone = "response.reasoning_text.done";
inline constexpr std::string_view kEventReasoningSummaryDone = "response.reasoning_summary.done";
inline constexpr std::string_view kEventReasoningSummaryTextDone =
    "response.reasoning_summary_text.done";
inline constexpr std::string_view kEventReasoningSummaryPartDone =
    "response.reasoning_summary_part.done";
inline constexpr std::string_view kEventOutputItemAdded = "response.output_item.added";
inline constexpr std::string_view kEventOutputItemDone = "response.output_item.done";
// The prefix of the image-generation events.
inline constexpr std::string_view kEventImageGenerationPrefix = "response.image_generation_call.";

// Members of events, requests, responses and items.
inline constexpr char kType[] = "type";
inline constexpr char kDelta[] = "delta";
inline constexpr char kText[] = "text";
inline constexpr char kPart[] = "part";
inline constexpr char kOutputIndex[] = "output_index";
inline constexpr char kItem[] = "item";
inline constexpr char kResponse[] = "response";
inline constexpr char kError[] = "error";
inline constexpr char kUsage[] = "usage";
inline constexpr char kInputTokens[] = "input_tokens";
inline constexpr char kOutputTokens[] = "output_tokens";
inline constexpr char kInputTokensDetails[] = "input_tokens_details";
inline constexpr char kCachedTokens[] = "cached_tokens";
inline constexpr char kOutput[] = "output";
inline constexpr char kId[] = "id";
inline constexpr char kInput[] = "input";
inline constexpr char kPreviousResponseId[] = "previous_response_id";
inline constexpr char kSummary[] = "summary";
inline constexpr char kContent[] = "content";
inline constexpr char kAction[] = "action";
inline constexpr char kQuery[] = "query";
inline constexpr char kQueries[] = "queries";
inline constexpr char kUrl[] = "url";
inline constexpr char kPattern[] = "pattern";

// Item and action types.
inline constexpr std::string_view kItemReasoning = "reasoning";
inline constexpr std::string_view kItemWebSearchCall = "web_search_call";
inline constexpr std::string_view kActionOpenPage = "open_page";
inline constexpr std::string_view kActionFindInPage = "find_in_page";

}  // namespace providers::openai_wire
