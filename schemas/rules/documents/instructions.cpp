#include "schemas/rules/documents/instructions.h"

#include <fmt/format.h>

#include "base/text.h"

namespace rules::documents {

std::string InstructionText(const ::documents::v1::Document& document) {
  return std::string(base::TrimSpace(document.content()));
}

base::Result<std::string> WorkflowInstructionText(const ::documents::v1::Document& document,
                                                  std::string_view workflow_id) {
  std::string text = InstructionText(document);
  if (text.empty()) {
    return base::Fail(fmt::format("workflow {} instruction document is empty", workflow_id));
  }
  return text;
}

base::Error InstructionLoadFailed(const base::Error& error, std::string_view workflow_id) {
  return error.Wrap(fmt::format("load workflow {} instruction document", workflow_id));
}

}  // namespace rules::documents
