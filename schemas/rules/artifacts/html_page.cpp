#include "schemas/rules/artifacts/html_page.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/utf8.h"
#include "schemas/rules/artifacts/json_object.h"

namespace rules::artifacts {

std::string PageTitle(std::string_view given_title, std::string_view template_path) {
  if (!given_title.empty()) return std::string(given_title);
  std::string_view name = template_path;
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name);
}

std::string PageDataSchema(std::string_view given_schema) {
  return std::string(given_schema.empty() ? kDefaultPageDataSchema : given_schema);
}

base::Result<std::string> PageDataJson(std::optional<std::string_view> data) {
  if (!data) return std::string("{}");
  if (data->size() > kMaxPageDataBytes) {
    return base::Fail(fmt::format("the data is over {} bytes (8 MiB)", kMaxPageDataBytes));
  }
  if (!IsJsonObject(*data)) return base::Fail("the data must be a JSON object");
  return std::string(*data);
}

base::Result<void> CheckHtmlTemplate(std::string_view name, std::string_view content) {
  if (content.size() > kMaxHtmlTemplateBytes) {
    return base::Fail(fmt::format("{} is {} bytes; an html template is at most {} bytes (8 MiB)",
                                  name, content.size(), kMaxHtmlTemplateBytes));
  }
  if (!base::IsValidUtf8(content))
    return base::Fail(fmt::format("{} is not UTF-8 html text", name));
  return {};
}

std::string CardWithoutTemplateNotice(std::string_view card_title, std::string_view data_schema) {
  return fmt::format("The user doesn't see the card {}: no template draws `{}`.",
                     base::Quote(card_title), data_schema);
}

std::string CardWithoutWorkflowTemplateNotice(std::string_view card_title,
                                              std::string_view data_schema) {
  return fmt::format(
      "The user doesn't see the card {}: this workflow has no HTML template for `{}`. Give the "
      "numbers in your reply instead.",
      base::Quote(card_title), data_schema);
}

}  // namespace rules::artifacts
