#pragma once

#include <string_view>

#include "common/v1/theme_types.pb.h"
#include "schemas/rules/theme/render_source.h"

// The colour a theme gives a syntax token kind and a diff line.

namespace rules::theme {

// The six general syntax colours.
enum class SyntaxCategory { kPlain, kKeyword, kType, kString, kNumber, kComment };

// The general colour of a kind, the first rule that fits winning: "literal.string…" string,
// "literal.number…" number, "comment…" comment; "name.type", "keyword.type…" and "name.class…"
// type; other "keyword…" keyword; everything else, the empty kind included, plain. The kind is
// compared as given (callers trim it).
SyntaxCategory CategoryOfKind(std::string_view kind);

// The field of `colors` for a category.
const common::v1::ThemeColor& CategoryColor(const common::v1::ThemeSyntaxColors& colors,
                                            SyntaxCategory category);

// The colour of a token kind: the kind, trimmed of white space, looked up in `detailed` by its
// longest dotted prefix that has an entry; failing that, the colour of its category. An absent
// colour reads as all components 0.
const common::v1::ThemeColor& TokenColor(const common::v1::ThemeSyntaxColors& colors,
                                         std::string_view kind);

// How a diff line is drawn: its text colour and, for added and removed lines, a background.
struct DiffLineColors {
  const common::v1::ThemeColor* text = nullptr;
  const common::v1::ThemeColor* background = nullptr;  // null: no background of its own
};

DiffLineColors ColorsOfDiffLine(const common::v1::ThemeDiffColors& colors, DiffLine line);

}  // namespace rules::theme
