#include <gtest/gtest.h>

#include "virir/internal/entities/serializers/markdown.h"

namespace serializers {
namespace {

TEST(Markdown, ExpectedOutputs) {
  EXPECT_EQ(ToMarkdownMultipleExpectedOutputs({}).value(), "## Expected Outputs\n");
  entities::ExpectedOutput done;
  done.ID = "done";
  done.Condition = "The notes are written.\nNothing is left.";
  entities::ExpectedOutput retry;
  retry.ID = "retry";
  retry.Condition = "*Anything* else";
  EXPECT_EQ(ToMarkdownMultipleExpectedOutputs({done, retry}).value(),
            "## Expected Outputs\n- (ID: done): The notes are written.\nNothing is left.\n"
            "- (ID: retry): *Anything* else\n");
}

TEST(Markdown, ToolOutputs) {
  entities::WorkflowTool search;
  search.Name = "search";
  entities::WorkflowTool fetch;
  fetch.Name = "fetch";
  EXPECT_EQ(ToMarkdownMultipleTools({search, fetch}, {"found 3", "ok\n"}).value(),
            "## Tool Outputs\n\n### Tool 0 (search)\nfound 3\n\n### Tool 1 (fetch)\nok\n\n\n");
  EXPECT_EQ(ToMarkdownMultipleTools({}, {}).value(), "## Tool Outputs\n\n");
  const auto mismatch = ToMarkdownMultipleTools({search}, {"a", "b"});
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "tools and outputs slices must have the same length");
}

}  // namespace
}  // namespace serializers
