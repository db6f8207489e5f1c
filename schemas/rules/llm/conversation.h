#pragma once

#include <string_view>

#include <google/protobuf/timestamp.pb.h>
#include "llm/v1/llm_types.pb.h"

namespace rules::llm {

// What an LLM turn is for.
enum class TurnPurpose {
  kOutputSelection,  // choosing one of a step's expected outputs
  kSelectionRetry,   // choosing again after the selection answer did not parse
  kOutputItem,       // the first turn of an output item
  kResult,           // carrying a task's result or the user's answer back to the model
  kResultError,      // carrying a failed task's error back to the model
  kCompaction,       // writing a context-compaction summary
  kVoiceTransform,   // transforming a voice transcript
};

// The conversation type that records a turn of `purpose`.
::llm::v1::LLMConversationType ConversationTypeFor(TurnPurpose purpose);

// The format of a turn's prompt: text for selection retries and voice transforms, markdown for
// every other turn.
::llm::v1::LLMChatFormatType PromptFormatFor(TurnPurpose purpose);

// How many times a selection whose answer did not parse is asked again, and the error when
// every retry failed.
inline constexpr int kSelectionRetries = 3;
inline constexpr std::string_view kSelectionRetriesExhausted =
    "failed to retry expected output selection after 3 attempts";

// Prepares a conversation for another attempt (a retry, or a repeat after compaction): no
// response, no cost, no error message, status unspecified.
void ResetForRetry(::llm::v1::LLMConversation& conversation);

// Records a failed provider call: status provider-API error with `error` as its message.
void RecordProviderError(::llm::v1::LLMConversation& conversation, std::string_view error,
                         const google::protobuf::Timestamp& now);

// The note that ends the response of a turn the user paused.
inline constexpr std::string_view kPauseNote =
    "[The user paused this response before completion to provide a follow-up message. Treat the "
    "response above as partial and use the next user message as additional context.]";

// Ends a conversation the user paused: the response becomes the text streamed so far, a blank
// line and the pause note (the note alone when nothing was streamed), as plain text; status
// interrupted, no error message, updated now.
void MarkPaused(::llm::v1::LLMConversation& conversation, std::string_view streamed,
                const google::protobuf::Timestamp& now);

// The format of an output-item or result answer: code when it states none, and "xml" as the
// language of code that names none.
void ApplyAnswerFormatDefaults(::llm::v1::LLMResponse& response);

// Whether a conversation ended well: status success, or, from provider clients that set no
// status, a response without an error.
bool IsCompleted(const ::llm::v1::LLMConversation& conversation);

// The output items of an earlier OpenAI answer that may be sent again in place of its text: only
// when the answer has items and was made by `model`, the model of the new call; nullptr
// otherwise.
const ::llm::v1::OpenAIContinuation* ReplayableContinuation(
    const ::llm::v1::LLMProviderContinuation& continuation, std::string_view model);

}  // namespace rules::llm
