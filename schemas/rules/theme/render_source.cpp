#include "schemas/rules/theme/render_source.h"

#include "base/text.h"
#include "schemas/rules/theme/syntax_spans.h"

namespace rules::theme {

DrawMode DrawModeOf(std::string_view kind) {
  if (kind == kRenderKindCode) return DrawMode::kCode;
  if (kind == kRenderKindDiff) return DrawMode::kDiff;
  return DrawMode::kMarkdown;
}

std::string NormalizeLanguage(std::string_view language) {
  return base::AsciiLower(base::TrimSpace(language));
}

std::string DisplayLanguage(const common::v1::RenderSource& source) {
  std::string language = NormalizeLanguage(source.syntax_artifact().language());
  if (!language.empty()) return language;
  return NormalizeLanguage(source.language());
}

const common::v1::SyntaxArtifact* UsableArtifact(const common::v1::RenderSource& source) {
  if (DrawModeOf(source.kind()) == DrawMode::kMarkdown) return nullptr;
  if (!source.has_syntax_artifact()) return nullptr;
  if (!CheckArtifact(source.text(), source.syntax_artifact()).ok()) return nullptr;
  return &source.syntax_artifact();
}

DiffLine ClassifyDiffLine(std::string_view line) {
  if (line.starts_with('+') && !line.starts_with("+++")) return DiffLine::kAdded;
  if (line.starts_with('-') && !line.starts_with("---")) return DiffLine::kRemoved;
  return DiffLine::kOther;
}

std::string_view FileSourceKind(std::string_view file_name) {
  return base::EndsWithIgnoringAsciiCase(file_name, ".md") ? kRenderKindMarkdown : kRenderKindCode;
}

bool WantsOpenedFileArtifact(std::string_view file_name) {
  return !base::EndsWithIgnoringAsciiCase(file_name, ".md") &&
         !base::EndsWithIgnoringAsciiCase(file_name, ".markdown");
}

bool IsBlankText(std::string_view text) { return base::IsBlank(text); }

}  // namespace rules::theme
