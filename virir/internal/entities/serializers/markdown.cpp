#include "virir/internal/entities/serializers/markdown.h"

#include <fmt/format.h>

namespace serializers {

base::Result<std::string> ToMarkdownMultipleExpectedOutputs(
    const std::vector<entities::ExpectedOutput>& outputs) {
  std::string text = "## Expected Outputs\n";
  for (const entities::ExpectedOutput& output : outputs) {
    text += fmt::format("- (ID: {}): {}\n", output.ID, output.Condition);
  }
  return text;
}

base::Result<std::string> ToMarkdownMultipleTools(const std::vector<entities::WorkflowTool>& tools,
                                                  const std::vector<std::string>& outputs) {
  if (tools.size() != outputs.size()) {
    return base::Fail("tools and outputs slices must have the same length");
  }
  std::string text = "## Tool Outputs\n\n";
  for (size_t i = 0; i < tools.size(); ++i) {
    text += fmt::format("### Tool {} ({})\n", i, tools[i].Name);
    text += outputs[i];
    text += "\n\n";
  }
  return text;
}

}  // namespace serializers
