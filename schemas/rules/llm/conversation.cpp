#include "schemas/rules/llm/conversation.h"

#include <string>

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

}  // namespace

v1::LLMConversationType ConversationTypeFor(TurnPurpose purpose) {
  switch (purpose) {
    case TurnPurpose::kOutputSelection:
      return v1::LLM_CONVERSATION_TYPE_OUTPUT_SELECTION;
    case TurnPurpose::kSelectionRetry:
      return v1::LLM_CONVERSATION_TYPE_OUTPUT_SELECTION_ERROR;
    case TurnPurpose::kResultError:
      return v1::LLM_CONVERSATION_TYPE_RESULT_ERROR_HANDLING;
    case TurnPurpose::kOutputItem:
    case TurnPurpose::kResult:
    case TurnPurpose::kCompaction:
    case TurnPurpose::kVoiceTransform:
      return v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION;
  }
  return v1::LLM_CONVERSATION_TYPE_UNSPECIFIED;
}

v1::LLMChatFormatType PromptFormatFor(TurnPurpose purpose) {
  switch (purpose) {
    case TurnPurpose::kSelectionRetry:
    case TurnPurpose::kVoiceTransform:
      return v1::LLM_CHAT_FORMAT_TYPE_TEXT;
    default:
      return v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN;
  }
}

void ResetForRetry(v1::LLMConversation& conversation) {
  conversation.clear_response();
  conversation.clear_cost();
  conversation.clear_error_message();
  conversation.set_status(v1::LLM_RESPONSE_STATUS_UNSPECIFIED);
}

void RecordProviderError(v1::LLMConversation& conversation, std::string_view error,
                         const google::protobuf::Timestamp& now) {
  conversation.set_status(v1::LLM_RESPONSE_STATUS_PROVIDER_API_ERROR);
  conversation.set_error_message(std::string(error));
  *conversation.mutable_updated_at() = now;
}

void MarkPaused(v1::LLMConversation& conversation, std::string_view streamed,
                const google::protobuf::Timestamp& now) {
  std::string text;
  if (!streamed.empty()) {
    text.append(streamed);
    text.append("\n\n");
  }
  text.append(kPauseNote);
  v1::LLMResponse& response = *conversation.mutable_response();
  response.Clear();
  response.set_response(std::move(text));
  response.set_format_type(v1::LLM_CHAT_FORMAT_TYPE_TEXT);
  conversation.set_status(v1::LLM_RESPONSE_STATUS_INTERRUPTED);
  conversation.clear_error_message();
  *conversation.mutable_updated_at() = now;
}

void ApplyAnswerFormatDefaults(v1::LLMResponse& response) {
  if (response.format_type() == v1::LLM_CHAT_FORMAT_TYPE_UNSPECIFIED) {
    response.set_format_type(v1::LLM_CHAT_FORMAT_TYPE_CODE);
  }
  if (response.format_type() == v1::LLM_CHAT_FORMAT_TYPE_CODE && response.language().empty()) {
    response.set_language("xml");
  }
}

bool IsCompleted(const v1::LLMConversation& conversation) {
  if (conversation.status() == v1::LLM_RESPONSE_STATUS_SUCCESS) return true;
  return conversation.status() == v1::LLM_RESPONSE_STATUS_UNSPECIFIED &&
         conversation.has_response() && conversation.error_message().empty();
}

const v1::OpenAIContinuation* ReplayableContinuation(
    const v1::LLMProviderContinuation& continuation, std::string_view model) {
  if (!continuation.has_openai()) return nullptr;
  const v1::OpenAIContinuation& openai = continuation.openai();
  if (openai.output_items().empty() || openai.model() != model) return nullptr;
  return &openai;
}

}  // namespace rules::llm
