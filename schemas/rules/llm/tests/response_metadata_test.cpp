#include "schemas/rules/llm/response_metadata.h"

#include <gtest/gtest.h>

#include "testkit/text_proto.h"

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

using testkit::ParseTextProto;

::common::v1::RenderSource Markdown(const std::string& text) {
  ::common::v1::RenderSource source;
  source.set_kind("markdown");
  source.set_text(text);
  return source;
}

TEST(ResponseMetadataTest, WritesTheSelectionBeforeTheMarkdown) {
  const ResponseMetadataRecord both{.response_type = "EXPECTED_OUTPUT_SELECTION",
                                    .expected_output_id = "out-2",
                                    .short_display_source = Markdown("**x**")};
  const v1::LLMResponseMetadata wire = ToWire(both);
  EXPECT_EQ(wire.response_type(), v1::LLM_RESPONSE_TYPE_EXPECTED_OUTPUT_SELECTION);
  EXPECT_EQ(wire.metadata_case(), v1::LLMResponseMetadata::kExpectedOutputSelectionMetadata);
  EXPECT_EQ(wire.expected_output_selection_metadata().expected_output_id(), "out-2");

  const v1::LLMResponseMetadata markdown =
      ToWire({.response_type = "MARKDOWN", .short_display_source = Markdown("**y**")});
  EXPECT_EQ(markdown.metadata_case(), v1::LLMResponseMetadata::kMarkdownMetadata);
  EXPECT_EQ(markdown.markdown_metadata().short_display_source().text(), "**y**");

  const v1::LLMResponseMetadata bare = ToWire({.response_type = "IMPLEMENTATION"});
  EXPECT_EQ(bare.response_type(), v1::LLM_RESPONSE_TYPE_UNSPECIFIED);
  EXPECT_EQ(bare.metadata_case(), v1::LLMResponseMetadata::METADATA_NOT_SET);
}

TEST(ResponseMetadataTest, ReadsTheWireBack) {
  const ResponseMetadataRecord selection = FromWire(ParseTextProto<v1::LLMResponseMetadata>(
      R"pb(response_type: LLM_RESPONSE_TYPE_EXPECTED_OUTPUT_SELECTION
           expected_output_selection_metadata { expected_output_id: "a" })pb"));
  EXPECT_EQ(selection.response_type, "EXPECTED_OUTPUT_SELECTION");
  EXPECT_EQ(selection.expected_output_id, "a");
  EXPECT_FALSE(selection.short_display_source.has_value());

  const ResponseMetadataRecord reserved =
      FromWire(ParseTextProto<v1::LLMResponseMetadata>("response_type: 2 markdown_metadata {}"));
  EXPECT_EQ(reserved.response_type, "UNSPECIFIED");
  EXPECT_TRUE(reserved.short_display_source.has_value());
  EXPECT_FALSE(reserved.expected_output_id.has_value());

  for (const int kept : {0, 1, 3, 5}) EXPECT_EQ(DesktopResponseType(kept), kept);
  for (const int dropped : {2, 4, 6, -1}) {
    EXPECT_EQ(DesktopResponseType(dropped), v1::LLM_RESPONSE_TYPE_UNSPECIFIED) << dropped;
  }
}

TEST(DisplaySourceTest, CollapsedFormPrefersTheShortMarkdown) {
  struct Case {
    const char* response;
    const char* shown;  // text of the collapsed source, or nullptr for none
  };
  const Case cases[] =
      {
          {R"pb(display_source { kind: "markdown" text: "full" }
                metadata {
                  markdown_metadata { short_display_source { kind: "markdown" text: "short" } }
                })pb",
           "short"},
          {R"pb(display_source { kind: "markdown" text: "full" }
                metadata {
                  markdown_metadata { short_display_source { kind: "markdown" text: "" } }
                })pb",
           "full"},
          {R"pb(display_source { kind: "markdown" text: "full" }
                metadata {
                  markdown_metadata { short_display_source { kind: "code" text: "short" } }
                })pb",
           "full"},
          {R"pb(display_source { kind: "code" text: "full" })pb", nullptr},
          {R"pb(display_source { kind: "markdown" })pb", nullptr},
          {R"pb(response: "plain")pb", nullptr},
      };
  for (const Case& c : cases) {
    const auto response = ParseTextProto<v1::LLMResponse>(c.response);
    const ::common::v1::RenderSource* shown = CollapsedDisplaySource(response);
    if (c.shown == nullptr) {
      EXPECT_EQ(shown, nullptr) << c.response;
    } else {
      ASSERT_NE(shown, nullptr) << c.response;
      EXPECT_EQ(shown->text(), c.shown);
    }
  }
  EXPECT_EQ(DisplaySource(ParseTextProto<v1::LLMResponse>(
                R"pb(display_source { kind: "diff" text: "x" })pb")),
            nullptr);
}

TEST(MarkResponseTest, SelectionAndMarkdownDisplay) {
  v1::LLMResponse selection;
  selection.set_response("<selection><expected_output_id>b</expected_output_id></selection>");
  MarkExpectedOutputSelection(selection, "b");
  EXPECT_EQ(selection.metadata().response_type(), v1::LLM_RESPONSE_TYPE_EXPECTED_OUTPUT_SELECTION);
  EXPECT_EQ(selection.metadata().expected_output_selection_metadata().expected_output_id(), "b");
  EXPECT_EQ(selection.format_type(), v1::LLM_CHAT_FORMAT_TYPE_CODE);
  EXPECT_EQ(selection.language(), "xml");

  v1::LLMResponse shown;
  shown.set_format_type(v1::LLM_CHAT_FORMAT_TYPE_CODE);
  shown.set_language("xml");
  MarkMarkdownDisplay(shown, "```toon\nmessage: hi\n```", "message to 01HX\nDROP");
  EXPECT_EQ(shown.response(), "```toon\nmessage: hi\n```");
  EXPECT_EQ(shown.display_source().kind(), "markdown");
  EXPECT_EQ(shown.display_source().text(), shown.response());
  EXPECT_EQ(shown.format_type(), v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN);
  EXPECT_EQ(shown.language(), "");
  EXPECT_EQ(shown.metadata().response_type(), v1::LLM_RESPONSE_TYPE_MARKDOWN);
  const ::common::v1::RenderSource& short_form =
      shown.metadata().markdown_metadata().short_display_source();
  EXPECT_EQ(short_form.kind(), "markdown");
  EXPECT_EQ(short_form.text(), "**message to 01HX DROP**");
  EXPECT_EQ(CollapsedDisplaySource(shown), &short_form);
}

}  // namespace
}  // namespace rules::llm
