#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "documents/v1/documents_api.pb.h"

namespace rules::documents {

// The changes the command line's document update takes from its flags; an absent value leaves
// that field alone.
struct DocumentChanges {
  std::optional<std::string> title;
  std::optional<std::string> content;  // read from --content-file
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;  // new tags replace the old ones
};

// The update request for `document_id`: the given values with a mask naming "title",
// "content", "description" and "tags" (in that order) for those given. Refuses an update that
// names no field and an empty title.
base::Result<::documents::v1::UpdateDocumentRequest> BuildDocumentUpdate(
    std::string_view document_id, const DocumentChanges& changes);

// The tags of a comma-separated flag: each entry trimmed, empty entries dropped, each once.
std::vector<std::string> ParseTagList(std::string_view text);

}  // namespace rules::documents
