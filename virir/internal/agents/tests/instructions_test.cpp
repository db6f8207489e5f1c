#include "virir/internal/agents/instructions.h"

#include <date/date.h>
#include <date/tz.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "virir/core/grpc/status_error.h"

namespace agents {
namespace {

TEST(InstructionsTest, AppendInstructionJoinsTrimmedTexts) {
  EXPECT_EQ(AppendInstruction("  a \n", "\n b "), "a\n\nb");
  EXPECT_EQ(AppendInstruction(" ", " b "), "b");
  EXPECT_EQ(AppendInstruction(" a ", "  "), "a");
  EXPECT_EQ(AppendInstruction("", ""), "");
}

TEST(InstructionsTest, SkillsKeyJoinsIdsWithNul) {
  entities::Workflow workflow;
  workflow.ID = "wf";
  workflow.Skills = {{"d1"}, {"d2"}};
  EXPECT_EQ(workflowSkillsKey(workflow), std::string("wf\0d1\0d2", 8));
}

struct FakeDocuments {
  std::map<std::string, entities::Document> documents;
  std::map<std::string, int> reads;
  DocumentReader Reader() {
    return [this](const base::Context&, const std::string& id) -> base::Result<entities::Document> {
      ++reads[id];
      if (id == "broken") return base::Fail("failed to get document: connection refused");
      auto found = documents.find(id);
      if (found == documents.end()) {
        return std::unexpected(
            core::grpc::StatusError(grpc::Status(grpc::StatusCode::NOT_FOUND, "no document")));
      }
      return found->second;
    };
  }
};

entities::Document Doc(std::string title, std::string content) {
  entities::Document document;
  document.Title = std::move(title);
  document.Content = std::move(content);
  return document;
}

TEST(InstructionsTest, SkillsSection) {
  FakeDocuments docs;
  docs.documents["a"] = Doc(" Tone ", "\n Be brief. \n");
  docs.documents["b"] = Doc("  ", "Use metric units.");
  docs.documents["empty"] = Doc("Empty", " \n ");
  base::Context ctx;
  std::vector<std::string> printed;
  auto print = [&](std::string_view line) { printed.emplace_back(line); };

  auto section = buildWorkflowSkillsSection(ctx, docs.Reader(),
                                            {{"a"}, {" "}, {"gone"}, {"empty"}, {"b"}}, print);
  ASSERT_TRUE(section) << section.error().message();
  EXPECT_EQ(*section,
            "## Skills\n\nThe user added these instructions to this workflow; follow them "
            "whenever they apply.\n\n### Tone\n\nBe brief.\n\n### b\n\nUse metric units.");
  EXPECT_EQ(printed,
            (std::vector<std::string>{"Skipping workflow skill gone: document not found\n",
                                      "Skipping workflow skill empty: document is empty\n"}));

  printed.clear();
  auto none = buildWorkflowSkillsSection(ctx, docs.Reader(), {{"gone"}, {"empty"}}, print);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");

  auto failed = buildWorkflowSkillsSection(ctx, docs.Reader(), {{"a"}, {"broken"}}, print);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "load workflow skill document broken: failed to get document: connection refused");
}

TEST(InstructionsTest, CurrentDateLine) {
  using namespace std::chrono;
  const auto at = [](int y, unsigned m, unsigned d, int h) {
    return date::sys_days{date::year{y} / date::month{m} / date::day{d}} + hours{h};
  };
  struct Case {
    const char* zone;
    system_clock::time_point now;
    std::string want;
  } cases[] = {
      {"Europe/Berlin", at(2026, 3, 3, 12),
       "Current date: Tuesday, March 3, 2026 (CET, UTC+01:00)."},
      {"Europe/Berlin", at(2026, 7, 14, 23),  // past midnight local time
       "Current date: Wednesday, July 15, 2026 (CEST, UTC+02:00)."},
      {"America/New_York", at(2026, 1, 1, 3),
       "Current date: Wednesday, December 31, 2025 (EST, UTC-05:00)."},
      {"Asia/Kolkata", at(2026, 3, 3, 0), "Current date: Tuesday, March 3, 2026 (IST, UTC+05:30)."},
      {"UTC", at(2026, 3, 3, 0), "Current date: Tuesday, March 3, 2026 (UTC, UTC+00:00)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(currentDateInstruction(c.now, date::locate_zone(c.zone)), c.want);
  }
}

}  // namespace
}  // namespace agents
