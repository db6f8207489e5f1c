#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "virir/internal/entities/workflow.h"

// The Markdown blocks with which a step's prompt describes its expected outputs and the results
// of its tools. The texts go to the model verbatim.
namespace serializers {

// "## Expected Outputs" and a line break, then "- (ID: <id>): <condition>" and a line break for
// each expected output, ids and conditions inserted unchanged. Never fails.
base::Result<std::string> ToMarkdownMultipleExpectedOutputs(
    const std::vector<entities::ExpectedOutput>& outputs);

// "## Tool Outputs", an empty line, then for each tool (index i from 0) "### Tool <i> (<name>)",
// a line break, the tool's output unchanged and two line breaks. Fails with "tools and outputs
// slices must have the same length" when the lists differ in length.
base::Result<std::string> ToMarkdownMultipleTools(const std::vector<entities::WorkflowTool>& tools,
                                                  const std::vector<std::string>& outputs);

}  // namespace serializers
