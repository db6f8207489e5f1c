#include "schemas/rules/theme/syntax_colors.h"

#include "base/text.h"
#include "schemas/rules/theme/token_kinds.h"

namespace rules::theme {

SyntaxCategory CategoryOfKind(std::string_view kind) {
  if (kind.starts_with("literal.string")) return SyntaxCategory::kString;
  if (kind.starts_with("literal.number")) return SyntaxCategory::kNumber;
  if (kind.starts_with("comment")) return SyntaxCategory::kComment;
  if (kind == "name.type" || kind.starts_with("keyword.type") || kind.starts_with("name.class")) {
    return SyntaxCategory::kType;
  }
  if (kind.starts_with("keyword")) return SyntaxCategory::kKeyword;
  return SyntaxCategory::kPlain;
}

const common::v1::ThemeColor& CategoryColor(const common::v1::ThemeSyntaxColors& colors,
                                            SyntaxCategory category) {
  switch (category) {
    case SyntaxCategory::kKeyword:
      return colors.keyword();
    case SyntaxCategory::kType:
      return colors.type();
    case SyntaxCategory::kString:
      return colors.string();
    case SyntaxCategory::kNumber:
      return colors.number();
    case SyntaxCategory::kComment:
      return colors.comment();
    case SyntaxCategory::kPlain:
      break;
  }
  return colors.plain();
}

const common::v1::ThemeColor& TokenColor(const common::v1::ThemeSyntaxColors& colors,
                                         std::string_view kind) {
  const std::string_view trimmed = base::TrimSpace(kind);
  const auto found = FindByDottedPrefix(colors.detailed(), trimmed);
  if (found != colors.detailed().end()) return found->second;
  return CategoryColor(colors, CategoryOfKind(trimmed));
}

DiffLineColors ColorsOfDiffLine(const common::v1::ThemeDiffColors& colors, DiffLine line) {
  switch (line) {
    case DiffLine::kAdded:
      return {&colors.added(), &colors.added_background()};
    case DiffLine::kRemoved:
      return {&colors.removed(), &colors.removed_background()};
    case DiffLine::kOther:
      break;
  }
  return {&colors.context(), nullptr};
}

}  // namespace rules::theme
