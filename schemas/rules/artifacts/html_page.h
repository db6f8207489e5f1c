#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// HTML pages: a template drawn from JSON data, opened with `open-artifact` or made from a card.
namespace rules::artifacts {

inline constexpr std::string_view kDefaultPageDataSchema = "page.v1";
inline constexpr std::string_view kHtmlTemplateMediaType = "text/html";
inline constexpr size_t kMaxPageDataBytes = 8 * 1024 * 1024;
inline constexpr size_t kMaxHtmlTemplateBytes = 8 * 1024 * 1024;

// The page's title: the one given, or the template's file name without its extension.
std::string PageTitle(std::string_view given_title, std::string_view template_path);

// The page's data schema: the one given, or "page.v1".
std::string PageDataSchema(std::string_view given_schema);

// The page's `data_json`: "{}" when no data was given; otherwise the data as it is, when it is a
// JSON object ("the data must be a JSON object") of at most 8 MiB ("the data is over 8388608
// bytes (8 MiB)").
base::Result<std::string> PageDataJson(std::optional<std::string_view> data);

// Refuses a template over 8 MiB ("%s is %d bytes; an html template is at most 8388608 bytes
// (8 MiB)") or not UTF-8 ("%s is not UTF-8 html text"); `name` is the template as the user named
// it.
base::Result<void> CheckHtmlTemplate(std::string_view name, std::string_view content);

// What the model is told about a coding thread's card that no built-in template draws, and about
// a workflow add-on's card for whose data schema the workflow has no template.
std::string CardWithoutTemplateNotice(std::string_view card_title, std::string_view data_schema);
std::string CardWithoutWorkflowTemplateNotice(std::string_view card_title,
                                              std::string_view data_schema);

}  // namespace rules::artifacts
