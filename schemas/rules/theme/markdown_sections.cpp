#include "schemas/rules/theme/markdown_sections.h"

#include <algorithm>

namespace rules::theme {

const std::array<std::string_view, 34> kMarkdownSectionKeys = {
    "document",
    "paragraph",
    "text",
    "heading",
    "h1",
    "h2",
    "h3",
    "h4",
    "h5",
    "h6",
    "blockQuote",
    "list",
    "item",
    "enumeration",
    "task",
    "emphasis",
    "strong",
    "strikethrough",
    "horizontalRule",
    "link",
    "linkText",
    "image",
    "imageText",
    "inlineCode",
    "codeBlock",
    "table",
    "definitionList",
    "definitionTerm",
    "definitionDescription",
    "htmlBlock",
    "htmlSpan",
    "brace",
    "tag",
    "mention",
};

bool IsMarkdownSectionKey(std::string_view key) {
  return std::ranges::find(kMarkdownSectionKeys, key) != kMarkdownSectionKeys.end();
}

}  // namespace rules::theme
