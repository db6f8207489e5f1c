#include <gtest/gtest.h>

#include <string>

#include "virir/internal/config/credential_answers.h"
#include "virir/internal/config/json.h"
#include "virir/internal/config/stdin_payload.h"

namespace {

TEST(PayloadDecodingTest, ReadsEveryRecord) {
  const auto payload = config::DecodeStdinPayload(
      R"({"accessToken":"tok","apiKeys":{"openai":"sk","openrouterManagementKey":"m",)"
      R"("elevenLabs":"e","dudozuzu":"d","ollamaBaseURL":"ignored"},)"
      R"("openAIChatGPTOAuth":{"accessToken":"c","expiresAt":"2026-01-01T00:00:00Z"},)"
      R"("geminiOAuth":{"accessToken":"g","projectId":"p","email":"a@b","lastRefresh":"x"},)"
      R"("env":"staging","userId":"u1","serviceName":"svc","clientBuild":"42","historyId":"h",)"
      R"("codingThreadLaunch":{"historyId":"h","threadId":"t","repoKey":"Main","effort":"high",)"
      R"("networkAccess":false,"serviceTier":null,"repositoryTrusted":true,)"
      R"("resumeHistoryRevision":18446744073709551615,"engine":"codex"},)"
      R"("workflowSessionMetadata":{"voiceStreamingEnabled":true,"findProjects":true,)"
      R"("routineRun":{"routineId":"r","runId":"n","scheduledAt":"2026-03-01T14:05:09+01:00"}},)"
      R"("forkOrigin":{"sourceHistoryId":"s","checkpointSessionHistoryItemId":"i",)"
      R"("sourceConversationId":"c","sourceWorkflowTitle":"T"},"resumeWorkflow":true,)"
      R"("defaultRepoPaths":[{"key":"main","path":"/src"}],"workstationUse":"other_work"})"
      "\n");
  ASSERT_TRUE(payload) << payload.error().message();
  EXPECT_EQ(payload->AccessToken, "tok");
  EXPECT_EQ(payload->APIKeys.OpenAI, "sk");
  EXPECT_EQ(payload->APIKeys.OpenRouterManagementKey, "m");
  EXPECT_EQ(payload->APIKeys.ElevenLabs, "e");
  EXPECT_EQ(payload->APIKeys.DudoZuzu, "d");
  ASSERT_TRUE(payload->OpenAIChatGPTOAuth);
  EXPECT_EQ(payload->OpenAIChatGPTOAuth->ExpiresAt, "2026-01-01T00:00:00Z");
  ASSERT_TRUE(payload->GeminiOAuth);
  EXPECT_EQ(payload->GeminiOAuth->Email, "a@b");
  EXPECT_EQ(payload->ClientBuild, "42");
  const auto& launch = payload->CodingThreadLaunch;
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->RepoKey, "Main");
  EXPECT_EQ(launch->Effort, "high");
  EXPECT_EQ(launch->NetworkAccess, false);
  EXPECT_FALSE(launch->ServiceTier);
  EXPECT_TRUE(launch->RepositoryTrusted);
  EXPECT_EQ(launch->ResumeHistoryRevision, 18446744073709551615u);
  ASSERT_TRUE(payload->WorkflowSessionMetadata);
  ASSERT_TRUE(payload->WorkflowSessionMetadata->RoutineRun);
  EXPECT_EQ(payload->WorkflowSessionMetadata->RoutineRun->ScheduledAt.UnixSeconds(), 1772370309);
  ASSERT_TRUE(payload->ForkOrigin);
  EXPECT_EQ(payload->ForkOrigin->SourceWorkflowTitle, "T");
  EXPECT_TRUE(payload->ResumeWorkflow);
  ASSERT_EQ(payload->DefaultRepoPaths.size(), 1u);
  EXPECT_EQ(payload->DefaultRepoPaths[0].Path, "/src");
  EXPECT_EQ(payload->WorkstationUse, "other_work");
}

TEST(PayloadDecodingTest, KeysMatchWithoutRegardToCaseAndRepeatedKeysDecodeAgain) {
  // An exact key and a key in other letter case both fill the field, in document order; a
  // repeated record is decoded over the earlier one (merged); unknown keys are ignored.
  const auto payload = config::DecodeStdinPayload(
      R"({"ACCESSTOKEN":"first","accessToken":"second","unknown":{"deep":[1,2]},)"
      R"("APIKeys":{"OPENAI":"o"},"apikeys":{"Gemini":"g"},)"
      R"("codingThreadLaunch":{"threadId":"t"},"codingThreadLaunch":{"model":"m"},)"
      R"("codingThreadLaunch":{"effort":"low"},"codingThreadLaunch":{"effort":null},)"
      R"("defaultRepoPaths":[{"key":"a"},{"key":"b"}],"defaultRepoPaths":[{"key":"c"}],)"
      R"("userId":"u","userId":null})");
  ASSERT_TRUE(payload) << payload.error().message();
  EXPECT_EQ(payload->AccessToken, "second");
  EXPECT_EQ(payload->APIKeys.OpenAI, "o");
  EXPECT_EQ(payload->APIKeys.Gemini, "g");
  ASSERT_TRUE(payload->CodingThreadLaunch);
  EXPECT_EQ(payload->CodingThreadLaunch->ThreadID, "t");
  EXPECT_EQ(payload->CodingThreadLaunch->Model, "m");
  EXPECT_FALSE(payload->CodingThreadLaunch->Effort);
  ASSERT_EQ(payload->DefaultRepoPaths.size(), 1u);
  EXPECT_EQ(payload->DefaultRepoPaths[0].Key, "c");
  EXPECT_EQ(payload->UserID, "u");  // null leaves a text as it is

  const auto nulls = config::DecodeStdinPayload(
      R"({"openAIChatGPTOAuth":{"accessToken":"x"},"openAIChatGPTOAuth":null,)"
      R"("defaultRepoPaths":null,"apiKeys":null})");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_FALSE(nulls->OpenAIChatGPTOAuth);
  EXPECT_TRUE(nulls->DefaultRepoPaths.empty());
}

TEST(PayloadDecodingTest, InvalidUtf8IsReplaced) {
  const auto payload = config::DecodeStdinPayload(
      "{\"userId\":\"a\xff"
      "b\"}");
  ASSERT_TRUE(payload) << payload.error().message();
  EXPECT_EQ(payload->UserID,
            "a\xEF\xBF\xBD"
            "b");
}

TEST(PayloadDecodingTest, RefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {"wrong type", R"({"accessToken":1})",
       "json: cannot unmarshal number 1 into field accessToken of type string"},
      {"record as text", R"({"apiKeys":"x"})",
       "json: cannot unmarshal string into field apiKeys of type object"},
      {"negative revision", R"({"codingThreadLaunch":{"resumeHistoryRevision":-1}})",
       "json: cannot unmarshal number -1 into field codingThreadLaunch.resumeHistoryRevision "
       "of type uint64"},
      {"fractional revision", R"({"codingThreadLaunch":{"resumeHistoryRevision":1.5}})",
       "json: cannot unmarshal number 1.5 into field codingThreadLaunch.resumeHistoryRevision "
       "of type uint64"},
      {"revision beyond 64 bits",
       R"({"codingThreadLaunch":{"resumeHistoryRevision":18446744073709551616}})", ""},
      {"bad scheduledAt", R"({"workflowSessionMetadata":{"routineRun":{"scheduledAt":"soon"}}})",
       ""},
      {"list as record", R"({"defaultRepoPaths":{"key":"a"}})",
       "json: cannot unmarshal object into field defaultRepoPaths of type array"},
      {"two objects", R"({} {})", ""},
      {"trailing text", R"({"env":"local"} x)", ""},
      {"not an object", R"(["a"])", "json: cannot unmarshal array into value of type object"},
      {"unterminated", R"({"env":"local")", ""},
  };
  for (const Case& c : cases) {
    const auto payload = config::DecodeStdinPayload(c.line);
    ASSERT_FALSE(payload) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(payload.error().message(), c.error) << c.name;
    }
  }
  EXPECT_TRUE(config::DecodeStdinPayload("  {\"env\":\"local\"}  \r\n"));
}

TEST(PayloadDecodingTest, ErrorsQuoteLongValuesCut) {
  // A value of 64 KiB (or 50 MB) in an error would become a line as long on standard error.
  const std::string digits(1 << 16, '7');
  const std::string text(1 << 16, 't');
  const struct {
    const char* name;
    std::string line;
    std::string error;
  } cases[] = {
      {"number overflow", R"({"codingThreadLaunch":{"resumeHistoryRevision":)" + digits + "}}",
       "number overflow parsing '" + std::string(200, '7') + "…' (65536 bytes)"},
      {"scheduledAt",
       R"({"workflowSessionMetadata":{"routineRun":{"scheduledAt":")" + text + "\"}}}",
       "parsing time \"" + std::string(200, 't') + "…\" (65536 bytes) as RFC 3339: invalid time"},
      {"line feed in a string", R"({"accessToken":")" + text + "\n\"}",
       "parse error at line 2, column 0: syntax error while parsing value - invalid string: "
       "control character U+000A (LF) must be escaped to \\u000A or \\n; last read: '\"" +
           std::string(199, 't') + "…' (65545 bytes)"},
  };
  for (const auto& c : cases) {
    const auto payload = config::DecodeStdinPayload(c.line);
    ASSERT_FALSE(payload) << c.name;
    EXPECT_EQ(payload.error().message(), c.error) << c.name;
  }
}

TEST(JsonTest, NestingIsCapped) {
  const auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
  };
  EXPECT_TRUE(config::json::Parse(nested(config::json::kMaxDepth)));
  const auto deep = config::json::Parse(nested(config::json::kMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "document nested deeper than 32 levels");
  // Deep nesting under an unknown key of a payload is refused the same way.
  const auto payload = config::DecodeStdinPayload("{\"x\":" + nested(100000) + "}");
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().message(), "document nested deeper than 32 levels");
}

TEST(AnswerDecodingTest, ReadsTheRecordsOfEachKind) {
  config::answers::GoogleWorkspace google;
  ASSERT_TRUE(config::json::Unmarshal(
      R"({"request":"googleWorkspace","googleWorkspace":{"accounts":[{"email":"a@b",)"
      R"("isDefault":true,"refreshToken":"r","scopes":["s1","s2"]}],)"
      R"("client":{"clientId":"i","clientSecret":"s","projectId":"p"}}})",
      google));
  ASSERT_TRUE(google.Credentials);
  ASSERT_TRUE(google.Credentials->Client);
  EXPECT_EQ(google.Credentials->Client->ClientSecret, "s");
  ASSERT_EQ(google.Credentials->Accounts.size(), 1u);
  EXPECT_EQ(google.Credentials->Accounts[0].Scopes, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_TRUE(google.Credentials->Accounts[0].IsDefault);

  config::answers::Values values;
  ASSERT_TRUE(config::json::Unmarshal(
      R"({"request":"credentials","values":{"A":"1","B":"2"},"Values":{"B":"3","C":"4"}})",
      values));
  EXPECT_EQ(values.Entries.Entries,
            (std::map<std::string, std::string>{{"A", "1"}, {"B", "3"}, {"C", "4"}}));
  const auto bad = config::json::Unmarshal(R"({"values":{"A":1}})", values);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "json: cannot unmarshal number 1 into field values.A of type string");

  config::answers::Keyring keyring;
  ASSERT_TRUE(config::json::Unmarshal(R"({"keyring":"AAEC/w=="})", keyring));
  EXPECT_EQ(keyring.Bytes, (entities::Bytes{0, 1, 2, 255}));
  EXPECT_FALSE(config::json::Unmarshal(R"({"keyring":"AAEC/w"})", keyring));
}

}  // namespace
