#include "schemas/rules/documents/role_tags.h"

#include <algorithm>

namespace rules::documents {

std::string_view RoleTag(DocumentRole role) {
  switch (role) {
    case DocumentRole::kVoiceInput:
      return "voice-input";
    case DocumentRole::kVoiceResponse:
      return "voice-response";
    case DocumentRole::kWorkflowSystemPrompt:
      return "workflow-system-prompt";
    case DocumentRole::kStepInstruction:
      return "step-instruction";
    case DocumentRole::kCompactionSummary:
      return "compaction-summary";
    case DocumentRole::kCodingInstruction:
      return "coding-instruction";
    case DocumentRole::kWebSearch:
      return "web-search";
    case DocumentRole::kSkill:
      return "skill";
    case DocumentRole::kRoutineInstruction:
      return "routine-instruction";
  }
  return {};
}

std::optional<DocumentRole> RoleOfTag(std::string_view tag) {
  for (DocumentRole role : kAllDocumentRoles) {
    if (RoleTag(role) == tag) return role;
  }
  return std::nullopt;
}

std::vector<DocumentRole> RolesOf(const ::documents::v1::Document& document) {
  std::vector<DocumentRole> roles;
  for (const std::string& tag : document.tags()) {
    const auto role = RoleOfTag(tag);
    if (role && std::find(roles.begin(), roles.end(), *role) == roles.end()) {
      roles.push_back(*role);
    }
  }
  return roles;
}

bool HasRole(const ::documents::v1::Document& document, DocumentRole role) {
  const auto& tags = document.tags();
  return std::find(tags.begin(), tags.end(), RoleTag(role)) != tags.end();
}

bool CarriesAllTags(const ::documents::v1::Document& document,
                    const std::vector<std::string_view>& tags) {
  const auto& own = document.tags();
  return std::all_of(tags.begin(), tags.end(), [&](std::string_view tag) {
    return std::find(own.begin(), own.end(), tag) != own.end();
  });
}

}  // namespace rules::documents
