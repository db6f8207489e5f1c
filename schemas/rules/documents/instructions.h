#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "documents/v1/documents_types.pb.h"

namespace rules::documents {

// A document used as instruction text: its content trimmed of surrounding white space.
std::string InstructionText(const ::documents::v1::Document& document);

// The instruction text of a workflow's instruction document; fails with
// "workflow <workflow id> instruction document is empty" when nothing but white space is left.
base::Result<std::string> WorkflowInstructionText(const ::documents::v1::Document& document,
                                                  std::string_view workflow_id);

// The context of a failed read of a workflow's instruction document:
// "load workflow <workflow id> instruction document: <error>".
base::Error InstructionLoadFailed(const base::Error& error, std::string_view workflow_id);

}  // namespace rules::documents
