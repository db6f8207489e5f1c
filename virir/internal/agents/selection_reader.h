#pragma once

// Reads a model's choice of expected output from its reply: a small XML document whose root is
// "virir_response".

#include <string_view>

#include "base/error.h"
#include "virir/internal/entities/conversation.h"

namespace agents {

// The selection in `reply`; the error text tells the model what was wrong with its reply.
base::Result<entities::ExpectedOutputSelectionMetadata> ReadSelection(std::string_view reply);

}  // namespace agents
