#include "virir/internal/agents/llms/providers/openai_responses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/llms/providers/openai_websocket.h"

namespace providers {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives the texts in order, then the end of the input.
OpenAIEventSource Events(std::vector<std::string> events) {
  auto index = std::make_shared<std::size_t>(0);
  return [events = std::move(events), index]() -> base::Result<std::optional<std::string>> {
    if (*index >= events.size()) return std::optional<std::string>();
    return std::optional<std::string>(events[(*index)++]);
  };
}

struct Recorded {
  std::vector<StreamDelta> deltas;
  DeltaCallback callback() {
    return [this](const StreamDelta& delta) { deltas.push_back(delta); };
  }
  std::vector<std::string> Texts(StreamDeltaType type) const {
    std::vector<std::string> texts;
    for (const StreamDelta& delta : deltas) {
      if (delta.Type == type) texts.push_back(delta.Text);
    }
    return texts;
  }
};

TEST(OpenAIResponseEventsTest, StreamsTextAndReasoningAndFinishesWithTheCompletedResponse) {
  Recorded recorded;
  auto result = readOpenAIResponseEvents(
      base::Context(),
      Events({
          R"({"type":"response.created","response":{"id":"resp_1"}})",
          R"({"type":"response.reasoning_summary_text.delta","delta":"Think"})",
          R"({"type":"response.reasoning_summary_text.delta","delta":"","text":"ing"})",
          // Already streamed by its deltas: not repeated.
          R"({"type":"response.reasoning_summary_text.done","text":"Thinking"})",
          R"({"type":"response.reasoning_summary_part.done","part":{"type":"summary_text","text":"Thinking"}})",
          R"({"type":"response.reasoning_text.done","text":"Second thought"})",
          R"({"type":"response.output_text.delta","delta":"Hel"})",
          R"({"type":"response.output_text.delta","delta":""})",
          R"({"type":"response.output_text.delta","delta":"lo"})",
          R"({"type":"response.something_new","delta":"ignored"})",
          R"({"type":"response.completed","response":{"id":"resp_1","output":[{"type":"message"}],
              "usage":{"input_tokens":12,"output_tokens":"7","input_tokens_details":{"cached_tokens":3.9}}}})",
          R"({"type":"never.read"})",
      }),
      recorded.callback());
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->content, "Hello");
  EXPECT_EQ(result->reasoning, "Thinking\n\nSecond thought");
  EXPECT_EQ(result->inputTokens, 12);
  EXPECT_EQ(result->outputTokens, 7);
  EXPECT_EQ(result->cacheReadInputTokens, 3);
  EXPECT_EQ(result->completedResponse["id"], "resp_1");
  EXPECT_THAT(recorded.Texts(StreamDeltaType::Text), ElementsAre("Hel", "lo"));
  EXPECT_THAT(recorded.Texts(StreamDeltaType::Thinking),
              ElementsAre("Think", "ing", "\n\n", "Second thought"));
}

TEST(OpenAIResponseEventsTest, ErrorsBeforeOutputStayPlainAndAfterOutputAreMarked) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    bool marked;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"error before output",
       {R"({"type":"error","error":{"code":"server_error","message":"boom"}})"},
       false,
       R"(OpenAI Responses stream returned error: {"code":"server_error","message":"boom"})"},
      {"error after text",
       {R"({"type":"response.output_text.delta","delta":"Hi"})",
        R"({"type":"error","error":{"message":"boom"}})"},
       true,
       R"(OpenAI stream failed after output started: OpenAI Responses stream returned error: {"message":"boom"})"},
      {"failed response after reasoning, detail from the response",
       {R"({"type":"response.reasoning.delta","delta":"hmm"})",
        R"({"type":"response.failed","response":{"error":{"code":"rate_limit"}}})"},
       true,
       R"(OpenAI stream failed after output started: OpenAI Responses stream returned response.failed: {"code":"rate_limit"})"},
      {"error without detail shows the whole event",
       {R"({"type":"error","sequence_number":4})"},
       false,
       R"(OpenAI Responses stream returned error: {"sequence_number":4,"type":"error"})"},
      {"image generation counts as output",
       {R"({"type":"response.image_generation_call.partial_image","partial_image_b64":"AA=="})",
        R"({"type":"error","error":"x"})"},
       true,
       R"(OpenAI stream failed after output started: OpenAI Responses stream returned error: "x")"},
      {"end of input",
       {R"({"type":"response.created"})"},
       false,
       "OpenAI Responses stream read failed: unexpected EOF"},
      {"end of input after text",
       {R"({"type":"response.output_text.delta","delta":"Hi"})"},
       true,
       "OpenAI stream failed after output started: OpenAI Responses stream read failed: "
       "unexpected EOF"},
      {"undecodable event",
       {"{not json"},
       false,
       "decode OpenAI Responses event: invalid JSON at byte 3"},
      {"member of the wrong type",
       {R"({"type":"response.output_item.done","item":"text"})"},
       false,
       "decode OpenAI Responses event: member item is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = readOpenAIResponseEvents(base::Context(), Events(c.events), nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.text);
    EXPECT_EQ(result.error().Is(kOpenAIOutputStarted), c.marked);
  }
}

TEST(OpenAIResponseEventsTest, ReadFailuresKeepTheirKindsAndAnEndedContextGivesItsCause) {
  auto eof = readOpenAIResponseEvents(base::Context(), Events({}), nullptr);
  ASSERT_FALSE(eof.has_value());
  EXPECT_TRUE(eof.error().Is(ErrUnexpectedEOF));

  auto idle = readOpenAIResponseEvents(
      base::Context(),
      []() -> base::Result<std::optional<std::string>> {
        return base::Fail(kOpenAIStreamIdleTimeout, "OpenAI stream idle timeout");
      },
      nullptr);
  ASSERT_FALSE(idle.has_value());
  EXPECT_TRUE(idle.error().Is(kOpenAIStreamIdleTimeout));
  EXPECT_EQ(idle.error().message(),
            "OpenAI Responses stream read failed: OpenAI stream idle timeout");

  static constexpr base::ErrorKind kStopped{"stopped"};
  auto [ctx, cancel] = base::Context().WithCancelCause();
  cancel(base::Error(kStopped, "turn stopped by the user"));
  auto cancelled = readOpenAIResponseEvents(
      ctx, []() -> base::Result<std::optional<std::string>> { return base::Fail("closed"); },
      nullptr);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().Is(kStopped));
  EXPECT_EQ(cancelled.error().message(),
            "OpenAI Responses stream read failed: turn stopped by the user");
}

TEST(OpenAIResponseEventsTest, EmptyOutputTakesTheDoneItemsInIndexOrder) {
  auto result = readOpenAIResponseEvents(
      base::Context(),
      Events({
          R"({"type":"response.output_item.done","output_index":2,"item":{"id":"c"}})",
          R"({"type":"response.output_item.done","output_index":0,"item":{"id":"a-old"}})",
          R"({"type":"response.output_item.added","output_index":1,"item":{"id":"ignored"}})",
          R"({"type":"response.output_item.done","output_index":1,"item":{"id":"b"}})",
          R"({"type":"response.output_item.done","output_index":0,"item":{"id":"a"}})",
          R"({"type":"response.completed","response":{"id":"r","output":[]}})",
      }),
      nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->completedResponse,
            json::parse(R"({"id":"r","output":[{"id":"a"},{"id":"b"},{"id":"c"}]})"));
  EXPECT_THAT(openAIOutputItemsFromMap(result->completedResponse),
              ElementsAre(R"({"id":"a"})", R"({"id":"b"})", R"({"id":"c"})"));

  // A response of its own is kept; without a response the items make a new object.
  auto own = readOpenAIResponseEvents(
      base::Context(),
      Events({R"({"type":"response.output_item.done","output_index":0,"item":{"id":"x"}})",
              R"({"type":"response.done","response":{"output":[{"id":"y"}]}})"}),
      nullptr);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->completedResponse, json::parse(R"({"output":[{"id":"y"}]})"));
  auto bare = readOpenAIResponseEvents(
      base::Context(),
      Events({R"({"type":"response.output_item.done","output_index":0,"item":{"id":"x"}})",
              R"({"type":"response.incomplete","usage":{"input_tokens":5,"output_tokens":6}})"}),
      nullptr);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->completedResponse, json::parse(R"({"output":[{"id":"x"}]})"));
  EXPECT_EQ(bare->inputTokens, 5);
  EXPECT_EQ(bare->outputTokens, 6);
}

TEST(OpenAIResponseEventsTest, WebSearchItemsBecomeHostedToolActivity) {
  Recorded recorded;
  auto result = readOpenAIResponseEvents(
      base::Context(),
      Events({
          R"({"type":"response.output_item.added","output_index":0,"item":{"type":"web_search_call","id":"ws_1","action":{"type":"search","query":"","queries":["a","b"]}}})",
          R"({"type":"response.output_item.done","output_index":0,"item":{"type":"web_search_call","id":"ws_1","action":{"type":"search","query":"exact"}}})",
          R"({"type":"response.output_item.done","output_index":1,"item":{"type":"web_search_call","id":"ws_2","action":{"type":"open_page","url":"https://example.com/a"}}})",
          R"({"type":"response.output_item.done","output_index":2,"item":{"type":"web_search_call","id":"ws_3","action":{"type":"find_in_page","query":"q","pattern":"needle","url":"https://example.com/b"}}})",
          // No id, another type, or an undecodable action: nothing.
          R"({"type":"response.output_item.done","output_index":3,"item":{"type":"web_search_call","action":{"type":"search","query":"x"}}})",
          R"({"type":"response.output_item.done","output_index":4,"item":{"type":"message","id":"m"}})",
          R"({"type":"response.output_item.done","output_index":5,"item":{"type":"web_search_call","id":"ws_4","action":{"queries":[1]}}})",
          R"({"type":"response.completed","response":{"id":"r"}})",
      }),
      recorded.callback());
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(recorded.deltas.size(), 4u);
  struct Want {
    std::string id;
    HostedToolKind kind;
    std::string query;
    std::string url;
    bool completed;
  };
  const std::vector<Want> want = {
      {"ws_1", HostedToolKind::WebSearch, "a", "", false},
      {"ws_1", HostedToolKind::WebSearch, "exact", "", true},
      {"ws_2", HostedToolKind::OpenPage, "", "https://example.com/a", true},
      {"ws_3", HostedToolKind::FindInPage, "needle", "https://example.com/b", true},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const StreamDelta& delta = recorded.deltas[i];
    EXPECT_EQ(delta.Type, StreamDeltaType::HostedTool);
    EXPECT_TRUE(delta.Text.empty());
    ASSERT_NE(delta.HostedTool, nullptr);
    EXPECT_EQ(delta.HostedTool->ID, want[i].id);
    EXPECT_EQ(delta.HostedTool->Kind, want[i].kind);
    EXPECT_EQ(delta.HostedTool->Query, want[i].query);
    EXPECT_EQ(delta.HostedTool->URL, want[i].url);
    EXPECT_EQ(delta.HostedTool->Completed, want[i].completed);
  }
}

TEST(OpenAIResponseEventsTest, UsageFallsBackToTheEventCounts) {
  struct Case {
    const char* completed;
    std::int64_t input, output, cached;
  };
  const std::vector<Case> cases = {
      {R"({"type":"response.completed","usage":{"input_tokens":40,"output_tokens":50},
           "response":{"usage":{"input_tokens":0,"output_tokens":9}}})",
       40, 9, 0},
      {R"({"type":"response.completed","usage":{"input_tokens":40,"output_tokens":50},
           "response":{"usage":{"input_tokens":-3,"input_tokens_details":{"cached_tokens":"8"}}}})",
       40, 50, 8},
      {R"({"type":"response.completed","usage":{"input_tokens":40,"output_tokens":50},
           "response":{"usage":"none"}})",
       40, 50, 0},
      {R"({"type":"response.completed","response":{"usage":{"input_tokens":1.9,"output_tokens":"x"}}})",
       1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completed);
    auto result = readOpenAIResponseEvents(base::Context(), Events({c.completed}), nullptr);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->inputTokens, c.input);
    EXPECT_EQ(result->outputTokens, c.output);
    EXPECT_EQ(result->cacheReadInputTokens, c.cached);
  }
}

TEST(OpenAIResponseEventsTest, NumbersAndTextsOfValues) {
  const std::vector<std::pair<const char*, std::int64_t>> numbers = {
      {"42", 42},
      {"-7", -7},
      {"3.99", 3},
      {"-3.99", -3},
      {"1e300", INT64_MAX},
      {"18446744073709551615", INT64_MAX},
      {R"("123")", 123},
      {R"("+5")", 5},
      {R"("-5")", -5},
      {R"("12a")", 0},
      {R"("1.5")", 0},
      {R"("")", 0},
      {R"("99999999999999999999")", 0},
      {"true", 0},
      {"null", 0},
      {"[1]", 0},
  };
  for (const auto& [text, want] : numbers) {
    EXPECT_EQ(openAIMapNumber(json::parse(text)), want) << text;
  }

  const std::vector<std::pair<const char*, const char*>> texts = {
      {R"("plain")", "plain"},
      {R"(["a","",{"text":"b"},{"content":"c"},{"text":1,"content":"d"},7,["e","f"]])",
       "a b c d e f"},
      {R"({"text":"t","content":"c"})", "t"},
      {R"({"content":["not a string"]})", ""},
      {"12", ""},
      {"null", ""},
  };
  for (const auto& [text, want] : texts) {
    EXPECT_EQ(openAITextFromValue(json::parse(text)), want) << text;
  }

  const json response = json::parse(R"({"output":[
      {"type":"reasoning","summary":[{"type":"summary_text","text":"S1"}],"content":"ignored"},
      {"type":"reasoning","summary":[],"content":[{"text":"R2"}]},
      {"type":"message","content":[{"type":"output_text","text":"Hello"},{"type":"output_text","text":"world"}]},
      {"type":"message","summary":"not for messages","text":"T"},
      "not an object",
      {"type":"message"}]})");
  EXPECT_EQ(openAIMapOutputText(response, true), "S1 R2");
  EXPECT_EQ(openAIMapOutputText(response, false), "Hello world T");
  EXPECT_TRUE(openAIOutputItemsFromMap(json::parse(R"({"output":"x"})")).empty());
  EXPECT_TRUE(openAIOutputItemsFromMap(json::object()).empty());
}

TEST(OpenAIResponseEventsTest, ReasoningAddIfNewAndSeparator) {
  std::string reasoning;
  appendReasoningSeparator(reasoning);
  EXPECT_EQ(reasoning, "");
  appendReasoningIfNew(reasoning, "alpha beta");
  appendReasoningIfNew(reasoning, "beta");
  appendReasoningIfNew(reasoning, "");
  EXPECT_EQ(reasoning, "alpha beta");
  appendReasoningSeparator(reasoning);
  appendReasoningSeparator(reasoning);
  EXPECT_EQ(reasoning, "alpha beta\n\n");

  Recorded recorded;
  appendOpenAIThinkingTextIfNew(reasoning, "alpha", recorded.callback());
  EXPECT_TRUE(recorded.deltas.empty());
  appendOpenAIThinkingTextIfNew(reasoning, "gamma", recorded.callback());
  appendOpenAIThinkingSeparator(reasoning, recorded.callback());
  EXPECT_THAT(recorded.Texts(StreamDeltaType::Thinking), ElementsAre("gamma", "\n\n"));
}

TEST(OpenAIResponseEventsTest, DeepNestingIsRefusedBeforeParsing) {
  const std::string deep =
      std::string(kMaxOpenAIEventDepth + 1, '[') + std::string(kMaxOpenAIEventDepth + 1, ']');
  auto refused = decodeOpenAIEventJSON(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message(), HasSubstr("nested deeper than"));
  const std::string fits =
      std::string(kMaxOpenAIEventDepth, '[') + std::string(kMaxOpenAIEventDepth, ']');
  EXPECT_TRUE(decodeOpenAIEventJSON(fits).has_value());
  // Brackets inside strings do not count.
  EXPECT_TRUE(
      decodeOpenAIEventJSON(R"({"text":")" + std::string(1000, '[') + R"(\""})").has_value());
}

TEST(OpenAIWebSocketContinuationTest, ASecondRequestSendsOnlyTheNewItems) {
  const json first =
      json::parse(R"({"type":"response.create","model":"gpt-5","reasoning":{"effort":"low"},
      "input":[{"role":"user","content":"one"}]})");
  const json completed = json::parse(R"({"id":"resp_1","output":[
      {"type":"message","role":"assistant","content":[{"type":"output_text","text":"two"}]}]})");
  const auto continuation = newOpenAIWebSocketContinuation(first, completed);
  ASSERT_TRUE(continuation.has_value());
  EXPECT_EQ(continuation->responseID, "resp_1");
  ASSERT_EQ(continuation->items.size(), 2u);

  // The output item replayed with its keys in another order still matches.
  const json second = json::parse(R"({"input":[{"content":"one","role":"user"},
      {"role":"assistant","type":"message","content":[{"text":"two","type":"output_text"}]},
      {"role":"user","content":"three"}],
      "reasoning":{"effort":"low"},"model":"gpt-5","type":"response.create"})");
  const openAIContinuedRequest sent = continuedOpenAIRequest(continuation, second);
  EXPECT_TRUE(sent.shortened);
  EXPECT_EQ(sent.request["previous_response_id"], "resp_1");
  EXPECT_EQ(sent.request["input"], json::parse(R"([{"role":"user","content":"three"}])"));
  EXPECT_EQ(sent.request["model"], "gpt-5");

  struct Case {
    const char* name;
    json request;
  };
  json other_effort = second;
  other_effort["reasoning"]["effort"] = "high";
  json edited = second;
  edited["input"][0]["content"] = "one, edited";
  json nothing_new = first;
  json string_input = second;
  string_input["input"] = "three";
  const std::vector<Case> whole = {
      {"settings differ", other_effort},
      {"history edited", edited},
      {"no new items", nothing_new},
      {"input is not a list", string_input},
  };
  for (const Case& c : whole) {
    SCOPED_TRACE(c.name);
    const openAIContinuedRequest sent_whole = continuedOpenAIRequest(continuation, c.request);
    EXPECT_FALSE(sent_whole.shortened);
    EXPECT_EQ(sent_whole.request, c.request);
  }
  EXPECT_FALSE(continuedOpenAIRequest(std::nullopt, second).shortened);

  // A previous id sent by the caller is not a setting.
  json with_previous = second;
  with_previous["previous_response_id"] = "resp_0";
  EXPECT_TRUE(continuedOpenAIRequest(continuation, with_previous).shortened);

  EXPECT_FALSE(newOpenAIWebSocketContinuation(first, json::parse(R"({"output":[]})")));
  EXPECT_FALSE(newOpenAIWebSocketContinuation(first, json::parse(R"({"id":"","output":[]})")));
  EXPECT_FALSE(newOpenAIWebSocketContinuation(first, json::parse(R"({"id":"r","output":"x"})")));
  EXPECT_TRUE(newOpenAIWebSocketContinuation(first, json::parse(R"({"id":"r"})")));
}

TEST(OpenAIWebSocketContinuationTest, EndpointFollowsTheBaseAddress) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"https://api.openai.com/v1", "wss://api.openai.com/v1/responses"},
      {"http://127.0.0.1:8080/v1/", "ws://127.0.0.1:8080/v1/responses"},
      {"HTTPS://proxy.example.com/openai", "wss://proxy.example.com/openai/responses"},
      {" https://api.openai.com/v1 ", "wss://api.openai.com/v1/responses"},
  };
  for (const auto& [base, want] : cases) {
    EXPECT_EQ(openAIResponsesWebSocketURL(base), want) << base;
  }
}

}  // namespace
}  // namespace providers
