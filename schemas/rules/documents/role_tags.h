#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "documents/v1/documents_types.pb.h"

namespace rules::documents {

// The roles a document plays, each named by one tag. Direri lists the documents of a role by
// asking for exactly that tag.
enum class DocumentRole {
  kVoiceInput,
  kVoiceResponse,
  kWorkflowSystemPrompt,
  kStepInstruction,
  kCompactionSummary,
  kCodingInstruction,
  kWebSearch,
  kSkill,
  kRoutineInstruction,
};

inline constexpr std::array<DocumentRole, 9> kAllDocumentRoles{
    DocumentRole::kVoiceInput,
    DocumentRole::kVoiceResponse,
    DocumentRole::kWorkflowSystemPrompt,
    DocumentRole::kStepInstruction,
    DocumentRole::kCompactionSummary,
    DocumentRole::kCodingInstruction,
    DocumentRole::kWebSearch,
    DocumentRole::kSkill,
    DocumentRole::kRoutineInstruction,
};

// "voice-input", "voice-response", "workflow-system-prompt", "step-instruction",
// "compaction-summary", "coding-instruction", "web-search", "skill" or "routine-instruction".
std::string_view RoleTag(DocumentRole role);

// The role a tag names; tags are compared exactly, as the server matches them.
std::optional<DocumentRole> RoleOfTag(std::string_view tag);

// The roles that a document's tags name, in the order of its tags, each once.
std::vector<DocumentRole> RolesOf(const ::documents::v1::Document& document);

bool HasRole(const ::documents::v1::Document& document, DocumentRole role);

// True when the document carries every one of `tags` (how documents are matched by tags); an
// empty list matches every document.
bool CarriesAllTags(const ::documents::v1::Document& document,
                    const std::vector<std::string_view>& tags);

}  // namespace rules::documents
