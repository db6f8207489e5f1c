#include "schemas/rules/llm/conversation.h"

#include <gtest/gtest.h>

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

google::protobuf::Timestamp At(int64_t seconds) {
  google::protobuf::Timestamp time;
  time.set_seconds(seconds);
  return time;
}

TEST(TurnPurposeTest, TypeAndPromptFormat) {
  struct Case {
    TurnPurpose purpose;
    v1::LLMConversationType type;
    v1::LLMChatFormatType format;
  };
  const Case cases[] = {
      {TurnPurpose::kOutputSelection, v1::LLM_CONVERSATION_TYPE_OUTPUT_SELECTION,
       v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN},
      {TurnPurpose::kSelectionRetry, v1::LLM_CONVERSATION_TYPE_OUTPUT_SELECTION_ERROR,
       v1::LLM_CHAT_FORMAT_TYPE_TEXT},
      {TurnPurpose::kOutputItem, v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION,
       v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN},
      {TurnPurpose::kResult, v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION,
       v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN},
      {TurnPurpose::kResultError, v1::LLM_CONVERSATION_TYPE_RESULT_ERROR_HANDLING,
       v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN},
      {TurnPurpose::kCompaction, v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION,
       v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN},
      {TurnPurpose::kVoiceTransform, v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION,
       v1::LLM_CHAT_FORMAT_TYPE_TEXT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConversationTypeFor(c.purpose), c.type) << static_cast<int>(c.purpose);
    EXPECT_EQ(PromptFormatFor(c.purpose), c.format) << static_cast<int>(c.purpose);
  }
}

TEST(ConversationTest, FailureRetryAndCompletion) {
  v1::LLMConversation conversation;
  conversation.mutable_prompt()->set_prompt("go");
  EXPECT_FALSE(IsCompleted(conversation));  // just created

  conversation.mutable_response()->set_response("done");
  conversation.mutable_cost()->set_input_tokens(10);
  EXPECT_TRUE(IsCompleted(conversation));  // an API provider sets no status

  RecordProviderError(conversation, "rate limited", At(20));
  EXPECT_EQ(conversation.status(), v1::LLM_RESPONSE_STATUS_PROVIDER_API_ERROR);
  EXPECT_EQ(conversation.error_message(), "rate limited");
  EXPECT_EQ(conversation.updated_at().seconds(), 20);
  EXPECT_FALSE(IsCompleted(conversation));

  ResetForRetry(conversation);
  EXPECT_FALSE(conversation.has_response());
  EXPECT_FALSE(conversation.has_cost());
  EXPECT_EQ(conversation.error_message(), "");
  EXPECT_EQ(conversation.status(), v1::LLM_RESPONSE_STATUS_UNSPECIFIED);
  EXPECT_EQ(conversation.prompt().prompt(), "go");
  EXPECT_FALSE(IsCompleted(conversation));

  conversation.set_status(v1::LLM_RESPONSE_STATUS_SUCCESS);
  EXPECT_TRUE(IsCompleted(conversation));
  conversation.set_status(v1::LLM_RESPONSE_STATUS_INTERRUPTED);
  conversation.mutable_response();
  EXPECT_FALSE(IsCompleted(conversation));
}

TEST(ConversationTest, PausedResponseEndsWithTheNote) {
  v1::LLMConversation conversation;
  conversation.set_error_message("stale");
  conversation.mutable_response()->set_format_type(v1::LLM_CHAT_FORMAT_TYPE_CODE);
  conversation.mutable_response()->set_language("xml");
  MarkPaused(conversation, "Half an ans", At(42));
  EXPECT_EQ(conversation.response().response(),
            std::string("Half an ans\n\n") + std::string(kPauseNote));
  EXPECT_EQ(conversation.response().format_type(), v1::LLM_CHAT_FORMAT_TYPE_TEXT);
  EXPECT_EQ(conversation.response().language(), "");
  EXPECT_EQ(conversation.status(), v1::LLM_RESPONSE_STATUS_INTERRUPTED);
  EXPECT_EQ(conversation.error_message(), "");
  EXPECT_EQ(conversation.updated_at().seconds(), 42);

  v1::LLMConversation silent;
  MarkPaused(silent, "", At(1));
  EXPECT_EQ(silent.response().response(), kPauseNote);
}

TEST(ConversationTest, AnswerFormatDefaults) {
  struct Case {
    v1::LLMChatFormatType format;
    const char* language;
    v1::LLMChatFormatType want_format;
    const char* want_language;
  };
  const Case cases[] = {
      {v1::LLM_CHAT_FORMAT_TYPE_UNSPECIFIED, "", v1::LLM_CHAT_FORMAT_TYPE_CODE, "xml"},
      {v1::LLM_CHAT_FORMAT_TYPE_CODE, "", v1::LLM_CHAT_FORMAT_TYPE_CODE, "xml"},
      {v1::LLM_CHAT_FORMAT_TYPE_CODE, "json", v1::LLM_CHAT_FORMAT_TYPE_CODE, "json"},
      {v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN, "", v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN, ""},
      {v1::LLM_CHAT_FORMAT_TYPE_TEXT, "", v1::LLM_CHAT_FORMAT_TYPE_TEXT, ""},
  };
  for (const Case& c : cases) {
    v1::LLMResponse response;
    response.set_format_type(c.format);
    response.set_language(c.language);
    ApplyAnswerFormatDefaults(response);
    EXPECT_EQ(response.format_type(), c.want_format) << c.format;
    EXPECT_EQ(response.language(), c.want_language) << c.format;
  }
}

TEST(ConversationTest, ContinuationReplaysOnlyForTheSameModel) {
  v1::LLMProviderContinuation continuation;
  EXPECT_EQ(ReplayableContinuation(continuation, "gpt-5.5"), nullptr);
  continuation.mutable_openai()->set_model("gpt-5.5");
  EXPECT_EQ(ReplayableContinuation(continuation, "gpt-5.5"), nullptr);  // no output items
  continuation.mutable_openai()->add_output_items(R"({"type":"message"})");
  EXPECT_EQ(ReplayableContinuation(continuation, "gpt-5.5"), &continuation.openai());
  EXPECT_EQ(ReplayableContinuation(continuation, "gpt-5.4"), nullptr);
}

}  // namespace
}  // namespace rules::llm
