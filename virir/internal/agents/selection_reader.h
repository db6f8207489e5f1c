#pragma once

// Reads a model's choice of expected output from its reply: a small XML document whose root is
// "virir_response".

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "virir/internal/entities/conversation.h"

namespace agents {

// The deepest element nesting a selection reply may have; the root is at depth 1.
inline constexpr std::size_t kMaxSelectionDepth = 64;

// The most places in a reply at which reading the document is tried (see ReadSelection).
inline constexpr std::size_t kMaxSelectionStarts = 64;

// The selection in `reply`; the error text tells the model what was wrong with its reply.
//
// The document starts at the first "<" that is followed by a letter, "_", ":" or a non-ASCII
// byte (the start of an element name); the text before it (prose, a Markdown fence, "a < b") is
// skipped. When the reader fails at that place before any element has opened, the next such
// "<" is tried, up to kMaxSelectionStarts places. The first element must be "virir_response"
// ("expected element virir_response but got %q"); the character data of its child
// "selected_expected_output_id" is the ID exactly as written (an absent child gives the empty
// ID). Reading stops at the root's end tag: what follows is not read. Document type
// declarations are refused ("XML document type declarations are not allowed"), so only the
// predefined entities and character references are known; nesting deeper than
// kMaxSelectionDepth is refused. Other faults before the root's end read
// "XML syntax error on line %d, column %d: %s" with the XML reader's own text.
base::Result<entities::ExpectedOutputSelectionMetadata> ReadSelection(std::string_view reply);

}  // namespace agents
