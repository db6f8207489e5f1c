#pragma once

#include <string>
#include <string_view>

#include "common/v1/theme_types.pb.h"

// How a reader draws a render source, and the values a writer chooses for one.

namespace rules::theme {

inline constexpr std::string_view kRenderKindMarkdown = "markdown";
inline constexpr std::string_view kRenderKindCode = "code";
inline constexpr std::string_view kRenderKindDiff = "diff";

// The tokenizer names written into artifacts by the grammar-based tokenizer.
inline constexpr std::string_view kGrammarTokenizer = "tree-sitter";
inline constexpr std::string_view kGrammarTokenizerVersion = "0.25.0";

// The language a file whose name suggests none is shown as.
inline constexpr std::string_view kPlainTextLanguage = "text";

enum class DrawMode {
  kMarkdown,  // formatted Markdown, no spans
  kCode,      // monospaced, coloured by the spans
  kDiff,      // monospaced, added and removed lines coloured, spans on top
};

// How a source of `kind` is drawn; a kind other than "code" or "diff" is drawn as Markdown.
DrawMode DrawModeOf(std::string_view kind);

// A language as tokenizers and readers use it: trimmed of white space and lower-cased.
std::string NormalizeLanguage(std::string_view language);

// The language a reader shows for a source: the artifact's language when it is not empty after
// trimming, otherwise the source's own, normalized; empty when neither names one.
std::string DisplayLanguage(const common::v1::RenderSource& source);

// The artifact a reader colours the source's text with, or null when the text is drawn without
// spans: a Markdown source, no artifact, or an artifact that fails CheckArtifact.
const common::v1::SyntaxArtifact* UsableArtifact(const common::v1::RenderSource& source);

enum class DiffLine {
  kAdded,    // begins with "+" but not "+++"
  kRemoved,  // begins with "-" but not "---"
  kOther,    // context, hunk and file headers
};

// How a line of a "diff" source is coloured.
DiffLine ClassifyDiffLine(std::string_view line);

// The kind of source a writer makes for a file's content: "markdown" when the name ends in
// ".md" (any letter case), "code" otherwise.
std::string_view FileSourceKind(std::string_view file_name);

// Whether the content of a file opened from a coding thread gets an artifact: every file except
// those whose names end in ".md" or ".markdown" (any letter case).
bool WantsOpenedFileArtifact(std::string_view file_name);

// True when a text is empty or white space only; such a text gives no "code" or "diff" source.
bool IsBlankText(std::string_view text);

}  // namespace rules::theme
