#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/v1/theme_types.pb.h"
#include "llm/v1/llm_types.pb.h"
#include "llm/v1/meta_types.pb.h"

namespace rules::llm {

// The render-source kind of markdown text.
inline constexpr std::string_view kMarkdownKind = "markdown";

// The metadata of a response as the agent's own records hold it.
struct ResponseMetadataRecord {
  std::string response_type = {};  // "TEXT", "BEST_PRACTICE_REVIEW", "EXPECTED_OUTPUT_SELECTION",
                                   // "MARKDOWN", or anything else for unspecified
  std::optional<std::string> expected_output_id = std::nullopt;  // the selection data
  std::optional<::common::v1::RenderSource> short_display_source =
      std::nullopt;  // the markdown data
};

// The wire form: the type by its name, and the selection data when the record has any, else the
// markdown data when it has any (a record with both sends only the selection).
::llm::v1::LLMResponseMetadata ToWire(const ResponseMetadataRecord& record);

// The record of the wire form: values 1, 3, 4 and 5 by their names, any other "UNSPECIFIED",
// and whichever member of the oneof is present.
ResponseMetadataRecord FromWire(const ::llm::v1::LLMResponseMetadata& metadata);

// The response type as the desktop application keeps it, which knows unspecified, text,
// best-practice review and markdown: the expected-output selection and unknown numbers become
// unspecified (the selection stays in the metadata).
::llm::v1::LLMResponseType DesktopResponseType(int type);

// Whether `source` is markdown with text to show.
bool IsShownMarkdown(const ::common::v1::RenderSource& source);

// What the desktop application shows in place of the response text: `display_source` when it
// is markdown with text; nullptr otherwise.
const ::common::v1::RenderSource* DisplaySource(const ::llm::v1::LLMResponse& response);

// The collapsed one-line form of a response: the markdown metadata's `short_display_source`
// when it is markdown with text, else the response's `display_source` when that is; nullptr
// otherwise.
const ::common::v1::RenderSource* CollapsedDisplaySource(const ::llm::v1::LLMResponse& response);

// Marks the answer of an expected-output selection turn that parsed: type and selection
// metadata, and the format code in the language "xml".
void MarkExpectedOutputSelection(::llm::v1::LLMResponse& response,
                                 std::string_view expected_output_id);

// Rewrites a response for display after its task was carried out: `text` becomes the response
// text and its markdown `display_source`, the format markdown without language, and the type
// markdown with `short_line` (see `ShortDisplaySource`) as the collapsed form.
void MarkMarkdownDisplay(::llm::v1::LLMResponse& response, std::string_view text,
                         std::string_view short_line);

// A one-line markdown render source that shows `line` in bold ("**" + line + "**"); line
// breaks in `line` become spaces so that the form stays on one line.
::common::v1::RenderSource ShortDisplaySource(std::string_view line);

}  // namespace rules::llm
