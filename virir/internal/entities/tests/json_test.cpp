#include <gtest/gtest.h>

#include <cmath>

#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/tasks/computer.h"
#include "virir/internal/entities/tasks/file_edits.h"
#include "virir/internal/entities/tasks/workstation.h"
#include "virir/internal/entities/workflow.h"

namespace entities {
namespace {

template <typename T>
std::string JSON(const T& value) {
  base::Result<std::string> text = json::Marshal(value);
  return text ? *text : "error: " + text.error().message();
}

TEST(Json, KeptEmptyValuesAndOmittedOnes) {
  WorkflowTheme theme;
  theme.ThemeID = "t<1>";
  EXPECT_EQ(JSON(theme), "{\n  \"theme_id\": \"t\\u003c1\\u003e\"\n}");
  theme.Revision = 18446744073709551615u;
  theme.BrandMarks = 1;
  EXPECT_EQ(JSON(theme),
            "{\n  \"theme_id\": \"t\\u003c1\\u003e\",\n  \"revision\": 18446744073709551615,\n  "
            "\"brand_marks\": 1\n}");

  SetupConfig setup;
  EXPECT_EQ(JSON(setup), "{\n  \"requirements\": null\n}");
  setup.Requirements = {SetupRequirement::kHomebrew, static_cast<SetupRequirement>(20)};
  EXPECT_EQ(JSON(setup), "{\n  \"requirements\": [\n    2,\n    20\n  ]\n}");
}

TEST(Json, VoiceResponseUsesFieldNamesAndKeepsAbsentParts) {
  VoiceResponseConfig config;
  config.Enabled = true;
  config.System = std::make_shared<SystemVoiceResponseConfig>();
  config.System->Rate = 0.0f;
  config.System->Volume = 0.8f;
  EXPECT_EQ(JSON(config),
            R"({
  "Enabled": true,
  "System": {
    "VoiceIdentifier": "",
    "Rate": 0,
    "PitchMultiplier": null,
    "Volume": 0.8
  },
  "ElevenLabs": null,
  "Gemini": null,
  "InstructionDocumentID": ""
})");
}

TEST(Json, ChartPointCarriesOnlyItsXAndDiffLineItsFlag) {
  ChartPoint point;
  point.Number = 0;
  point.Y = 2.5;
  EXPECT_EQ(JSON(point), "{\n  \"number\": 0,\n  \"y\": 2.5\n}");
  point.Number.reset();
  point.Time = Time::FromUnix(1700000000, 250000000);
  EXPECT_EQ(JSON(point), "{\n  \"time\": \"2023-11-14T22:13:20.25Z\",\n  \"y\": 2.5\n}");

  DiffLine line;
  line.Kind = DiffLineKind::kAdded;
  line.Text = "x";
  EXPECT_EQ(JSON(line).find("no_newline"), std::string::npos);
  line.NoNewline = true;
  EXPECT_NE(JSON(line).find("\"no_newline\": true"), std::string::npos);
}

TEST(Json, ValuesWithoutAJsonForm) {
  OpenAIModelMetadata metadata;
  metadata.Temperature = std::nanf("");
  EXPECT_EQ(JSON(metadata), "error: json: unsupported value: NaN");
  metadata.Temperature = -INFINITY;
  EXPECT_EQ(JSON(metadata), "error: json: unsupported value: -Inf");

  RoutineRunRef run;
  run.ScheduledAt = Time::FromUnix(253402300800);
  EXPECT_EQ(JSON(run),
            "error: json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year "
            "outside of range [0,9999]");
}

TEST(Json, DetailsAreTheRecordOrNull) {
  SessionHistoryItem item;
  item.ID = "i";
  EXPECT_NE(JSON(item).find("\"details\": null"), std::string::npos);
  SessionHistoryItemChatSummary summary;
  summary.Summary = "done";
  item.Details = summary;
  EXPECT_NE(JSON(item).find("\"details\": {\n    \"summary\": \"done\""), std::string::npos);
}

TEST(Json, DecodingMatchesKeysLikeTheAgentReadsThem) {
  Document document;
  document.Tags = {"old"};
  ASSERT_TRUE(json::Unmarshal(R"({"ID": "d1", "Title": null, "TAGS": ["a", "b"],
      "unknown": {"deep": [1, 2]}, "created_at": "2024-05-01T12:00:00.5+02:00"})",
                              document));
  EXPECT_EQ(document.ID, "d1");
  EXPECT_EQ(document.Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(document.CreatedAt, Time::FromUnix(1714557600, 500000000));
  EXPECT_TRUE(document.UpdatedAt.IsZero());

  OutputItem item;
  item.CompactionConfig = std::make_shared<CompactionConfig>();
  ASSERT_TRUE(json::Unmarshal(R"({"compaction_config": null, "voice_response": {"System":
      {"Rate": 1.25}}})",
                              item));
  EXPECT_EQ(item.CompactionConfig, nullptr);
  ASSERT_NE(item.VoiceResponse, nullptr);
  EXPECT_EQ(item.VoiceResponse->System->Rate, 1.25f);
  EXPECT_FALSE(item.VoiceResponse->System->Volume.has_value());
}

TEST(Json, DecodingRefusesValuesThatDoNotFit) {
  const auto error = [](std::string_view text) {
    Workflow workflow;
    base::Result<void> result = json::Unmarshal(text, workflow);
    return result ? std::string() : result.error().message();
  };
  EXPECT_EQ(error(R"({"title": 5})"),
            "json: cannot unmarshal number 5 into field title of type string");
  EXPECT_EQ(
      error(R"({"steps": [{"expected_outputs": [{"output_items": [{"purpose": 3000000000}]}]}]})"),
      "json: cannot unmarshal number 3000000000 into field "
      "steps.expected_outputs.output_items.purpose of type int32");
  EXPECT_EQ(error(R"({"openai_metadata": {"temperature": 1e39}})"),
            "json: cannot unmarshal number 1e+39 into field openai_metadata.temperature of type "
            "float32");
  EXPECT_EQ(error(R"({"theme": {"revision": -1}})"),
            "json: cannot unmarshal number -1 into field theme.revision of type uint64");
  EXPECT_EQ(error(R"({"notes_enabled": "yes"})"),
            "json: cannot unmarshal string into field notes_enabled of type bool");
  EXPECT_EQ(error("[]"), "json: cannot unmarshal array into value of type object");
  EXPECT_NE(error("{\"title\": "), "");
  EXPECT_EQ(error(std::string(200, '[') + std::string(200, ']')),
            "document nested deeper than 100 levels");
  EXPECT_EQ(error("null"), "");
  // The parser's account quotes what it last read, cut.
  EXPECT_EQ(error(R"({"title": )" + std::string(1 << 16, '9') + "}"),
            "number overflow parsing '" + std::string(200, '9') + "…' (65536 bytes)");
  EXPECT_EQ(error(R"({"title": ")" + std::string(300, 'x') + "\x01\"}"),
            "parse error at line 1, column 312: syntax error while parsing value - invalid string: "
            "control character U+0001 (SOH) "
            "must be escaped to \\u0001; last read: '\"" +
                std::string(199, 'x') + "…' (309 bytes)");
}

TEST(Json, BytesAsBase64AndInvalidTextAsReplacement) {
  InlineData data;
  data.Data = {0xff, 0x00, 'a'};
  data.MimeType = "bad \xff";
  EXPECT_EQ(JSON(data), "{\n  \"data\": \"/wBh\",\n  \"mime_type\": \"bad \\ufffd\"\n}");
  InlineData back;
  ASSERT_TRUE(json::Unmarshal(R"({"data": "/wBh", "mime_type": "x"})", back));
  EXPECT_EQ(back.Data, data.Data);
  EXPECT_EQ(json::Unmarshal(R"({"data": "/w=h"})", back).error().message(),
            "illegal base64 data at input byte 3");
}

TEST(TaskRecords, AbsentNumbersAreToldApartFromZero) {
  ComputerClickTask click;
  ASSERT_TRUE(json::Unmarshal(R"({"task_type": "computer_click", "app": "Notes", "x": 0})", click));
  EXPECT_FALSE(click.Element.has_value());
  ASSERT_TRUE(click.X.has_value());
  EXPECT_EQ(*click.X, 0.0);
  EXPECT_FALSE(click.Y.has_value());

  RepoPathsSetTask repos;
  ASSERT_TRUE(json::Unmarshal(R"({"task_type": "repo_paths_set", "repos": [
      {"repo_key": "a", "root_path": "/a"}, {"repo_key": "b", "root_path": "/b", "create": true}]})",
                              repos));
  ASSERT_EQ(repos.Repos.size(), 2u);
  EXPECT_EQ(repos.Repos[0].RepoKey, "a");
  EXPECT_TRUE(repos.Repos[1].Create);

  Operation operation;
  operation.Type = std::string(kOperationInsert);
  operation.LineNumber = 3;
  EXPECT_EQ(JSON(operation), "{\n  \"type\": \"insert\",\n  \"line_number\": 3\n}");
}

}  // namespace
}  // namespace entities
