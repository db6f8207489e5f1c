#include "schemas/rules/documents/update_request.h"

#include <algorithm>

#include "base/text.h"

namespace rules::documents {

base::Result<::documents::v1::UpdateDocumentRequest> BuildDocumentUpdate(
    std::string_view document_id, const DocumentChanges& changes) {
  if (!changes.title && !changes.content && !changes.description && !changes.tags) {
    return base::Fail(
        "at least one of --content-file, --title, --description, or --tags is required");
  }
  if (changes.title && changes.title->empty()) return base::Fail("--title cannot be empty");
  ::documents::v1::UpdateDocumentRequest request;
  request.set_document_id(std::string(document_id));
  auto& document = *request.mutable_document();
  auto& mask = *request.mutable_update_mask();
  if (changes.title) {
    document.set_title(*changes.title);
    mask.add_paths("title");
  }
  if (changes.content) {
    document.set_content(*changes.content);
    mask.add_paths("content");
  }
  if (changes.description) {
    document.set_description(*changes.description);
    mask.add_paths("description");
  }
  if (changes.tags) {
    for (const std::string& tag : *changes.tags) document.add_tags(tag);
    mask.add_paths("tags");
  }
  return request;
}

std::vector<std::string> ParseTagList(std::string_view text) {
  std::vector<std::string> tags;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = base::TrimSpace(text.substr(0, comma));
    if (!entry.empty() && std::find(tags.begin(), tags.end(), entry) == tags.end()) {
      tags.emplace_back(entry);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return tags;
}

}  // namespace rules::documents
