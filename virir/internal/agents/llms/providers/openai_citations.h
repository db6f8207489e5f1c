#pragma once

// Citations of an OpenAI answer: the url_citation annotations and web-search sources of the
// completed response, or, when it has none, the links written in the answer's text.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "virir/internal/entities/conversation.h"

namespace providers {

// A URL as citations are told apart: trimmed, scheme and host lower-cased, fragment dropped;
// text that does not read as a URL is only trimmed.
std::string normalizedCitationURL(std::string_view url);

// Each "http://" or "https://" link in `text`, up to white space, "<", ">", a quote or a
// backslash, without trailing ")", ".", ",", ";", "]" and "}"; duplicates (by normalised URL)
// left out; no title, indexes 0.
std::vector<entities::Citation> citationsFromResponseText(std::string_view text);

// The url_citation annotations of the message items' output_text parts, then the sources of
// the web_search_call items, duplicates left out; when none, the links of the response's
// output text.
std::vector<entities::Citation> openAICitationsFromMap(const nlohmann::json& response);

}  // namespace providers
