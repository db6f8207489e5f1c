#include "schemas/rules/llm/response_metadata.h"

#include "schemas/rules/llm/enum_names.h"

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

}  // namespace

v1::LLMResponseMetadata ToWire(const ResponseMetadataRecord& record) {
  v1::LLMResponseMetadata metadata;
  metadata.set_response_type(ResponseTypeFromName(record.response_type));
  if (record.expected_output_id.has_value()) {
    metadata.mutable_expected_output_selection_metadata()->set_expected_output_id(
        *record.expected_output_id);
  } else if (record.short_display_source.has_value()) {
    *metadata.mutable_markdown_metadata()->mutable_short_display_source() =
        *record.short_display_source;
  }
  return metadata;
}

ResponseMetadataRecord FromWire(const v1::LLMResponseMetadata& metadata) {
  ResponseMetadataRecord record;
  record.response_type = std::string(ResponseTypeName(metadata.response_type()));
  if (metadata.has_expected_output_selection_metadata()) {
    record.expected_output_id = metadata.expected_output_selection_metadata().expected_output_id();
  } else if (metadata.has_markdown_metadata()) {
    record.short_display_source = metadata.markdown_metadata().short_display_source();
  }
  return record;
}

v1::LLMResponseType DesktopResponseType(int type) {
  switch (type) {
    case v1::LLM_RESPONSE_TYPE_TEXT:
    case v1::LLM_RESPONSE_TYPE_BEST_PRACTICE_REVIEW:
    case v1::LLM_RESPONSE_TYPE_MARKDOWN:
      return static_cast<v1::LLMResponseType>(type);
    default:
      return v1::LLM_RESPONSE_TYPE_UNSPECIFIED;
  }
}

bool IsShownMarkdown(const ::common::v1::RenderSource& source) {
  return source.kind() == kMarkdownKind && !source.text().empty();
}

const ::common::v1::RenderSource* DisplaySource(const v1::LLMResponse& response) {
  return IsShownMarkdown(response.display_source()) ? &response.display_source() : nullptr;
}

const ::common::v1::RenderSource* CollapsedDisplaySource(const v1::LLMResponse& response) {
  const v1::LLMResponseMetadata& metadata = response.metadata();
  if (metadata.has_markdown_metadata() &&
      IsShownMarkdown(metadata.markdown_metadata().short_display_source())) {
    return &metadata.markdown_metadata().short_display_source();
  }
  return DisplaySource(response);
}

void MarkExpectedOutputSelection(v1::LLMResponse& response, std::string_view expected_output_id) {
  v1::LLMResponseMetadata& metadata = *response.mutable_metadata();
  metadata.set_response_type(v1::LLM_RESPONSE_TYPE_EXPECTED_OUTPUT_SELECTION);
  metadata.mutable_expected_output_selection_metadata()->set_expected_output_id(
      std::string(expected_output_id));
  response.set_format_type(v1::LLM_CHAT_FORMAT_TYPE_CODE);
  response.set_language("xml");
}

void MarkMarkdownDisplay(v1::LLMResponse& response, std::string_view text,
                         std::string_view short_line) {
  response.set_response(std::string(text));
  ::common::v1::RenderSource& display = *response.mutable_display_source();
  display.Clear();
  display.set_kind(std::string(kMarkdownKind));
  display.set_text(std::string(text));
  response.set_format_type(v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN);
  response.clear_language();
  v1::LLMResponseMetadata& metadata = *response.mutable_metadata();
  metadata.set_response_type(v1::LLM_RESPONSE_TYPE_MARKDOWN);
  *metadata.mutable_markdown_metadata()->mutable_short_display_source() =
      ShortDisplaySource(short_line);
}

::common::v1::RenderSource ShortDisplaySource(std::string_view line) {
  std::string one_line(line);
  for (char& c : one_line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  ::common::v1::RenderSource source;
  source.set_kind(std::string(kMarkdownKind));
  source.set_text("**" + one_line + "**");
  return source;
}

}  // namespace rules::llm
