#pragma once

#include <array>
#include <string_view>

// The section keys of a theme's Markdown styles and of its plain-text Markdown layout. Both maps
// hold exactly these keys.

namespace rules::theme {

extern const std::array<std::string_view, 34> kMarkdownSectionKeys;

bool IsMarkdownSectionKey(std::string_view key);

}  // namespace rules::theme
