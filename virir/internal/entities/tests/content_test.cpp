#include <gtest/gtest.h>

#include "virir/internal/entities/content.h"

namespace entities {
namespace {

Ref<ContentPart> TextPart(std::string text) {
  auto part = std::make_shared<ContentPart>();
  part->Text = std::move(text);
  return part;
}

Ref<ContentPart> AttachmentOf(ContentKind kind, std::string mime_type = "") {
  auto part = std::make_shared<ContentPart>();
  part->Attachment = std::make_shared<AttachmentPart>();
  part->Attachment->Kind = kind;
  part->Attachment->MimeType = std::move(mime_type);
  return part;
}

TEST(MultimodalContent, QueriesSkipAbsentParts) {
  MultimodalContent content;
  auto pdf = AttachmentOf(ContentKind::kFile, "text/plain");
  pdf->Attachment->InlineData = std::make_shared<InlineData>();
  pdf->Attachment->InlineData->MimeType = " Application/PDF ";
  content.Parts = {TextPart("first"),
                   AttachmentOf(ContentKind::kImage, "application/pdf"),
                   nullptr,
                   TextPart(""),
                   pdf,
                   AttachmentOf(ContentKind::kAudio),
                   TextPart("second")};

  EXPECT_EQ(content.TextContent(), "first\nsecond");
  EXPECT_EQ(content.Attachments().size(), 3u);
  EXPECT_EQ(content.ImageParts().size(), 1u);
  EXPECT_TRUE(content.HasImages());
  // The image is never a PDF whatever its type; the file counts by its inline data's type.
  ASSERT_EQ(content.PDFParts().size(), 1u);
  EXPECT_EQ(content.PDFParts()[0], pdf->Attachment);
  const auto model_parts = content.ModelParts();
  ASSERT_EQ(model_parts.size(), 2u);
  EXPECT_EQ(model_parts[0]->Kind, ContentKind::kImage);
  EXPECT_EQ(model_parts[1], pdf->Attachment);

  EXPECT_EQ(MultimodalContent::TextContent(nullptr), "");
  EXPECT_FALSE(MultimodalContent::HasImages(nullptr));
  EXPECT_FALSE(AttachmentPart::IsPDF(nullptr));
}

TEST(MultimodalContent, CloneCopiesBytesAndKeepsAbsentParts) {
  MultimodalContent content;
  auto image = AttachmentOf(ContentKind::kImage);
  image->Attachment->InlineData = std::make_shared<InlineData>();
  image->Attachment->InlineData->Data = {1, 2, 3};
  content.Parts = {nullptr, image};

  const Ref<MultimodalContent> copy = MultimodalContent::Clone(&content);
  ASSERT_EQ(copy->Parts.size(), 2u);
  EXPECT_EQ(copy->Parts[0], nullptr);
  ASSERT_NE(copy->Parts[1]->Attachment->InlineData, image->Attachment->InlineData);
  image->Attachment->InlineData->Data[0] = 9;
  EXPECT_EQ(copy->Parts[1]->Attachment->InlineData->Data, (Bytes{1, 2, 3}));
  EXPECT_EQ(MultimodalContent::Clone(nullptr), nullptr);
}

TEST(ValidateUserInput, AcceptedKinds) {
  const auto error = [](std::string_view text, const MultimodalContent* content,
                        std::vector<ContentKind> accepted) -> std::string {
    auto result = ValidateUserInput(text, content, accepted);
    return result ? "" : result.error().message();
  };
  EXPECT_EQ(error("", nullptr, {}), "");
  EXPECT_EQ(error("hi", nullptr, {ContentKind::kImage}),
            "text input is not accepted for this turn");
  EXPECT_EQ(error("hi", nullptr, {ContentKind::kText}), "");

  MultimodalContent audio;
  audio.Parts = {AttachmentOf(ContentKind::kAudio)};
  EXPECT_EQ(error("", &audio, {ContentKind::kText, ContentKind::kImage}),
            "audio attachment is not accepted for this turn");
  MultimodalContent unknown;
  unknown.Parts = {AttachmentOf(static_cast<ContentKind>(9))};
  EXPECT_EQ(error("", &unknown, {ContentKind::kText}),
            "unspecified attachment is not accepted for this turn");
  MultimodalContent kindless;
  kindless.Parts = {AttachmentOf(ContentKind::kUnspecified)};
  EXPECT_EQ(error("", &kindless, {ContentKind::kUnspecified}), "attachment kind is required");
  MultimodalContent texted;
  texted.Parts = {nullptr, TextPart("note"), AttachmentOf(ContentKind::kImage)};
  EXPECT_EQ(error("", &texted, {ContentKind::kImage}), "text input is not accepted for this turn");
  EXPECT_EQ(error("", &texted, {ContentKind::kImage, ContentKind::kText, ContentKind::kText}), "");
}

TEST(RemoveMarkdownFences, Cases) {
  const struct {
    std::string_view text, tag, want;
  } cases[] = {
      {"  ```json\n{\"a\": 1}\n```  ", "json", "{\"a\": 1}"},
      {"```json\n{}\n```", "", "json\n{}"},
      {"```xml\n<a/>\n```", "json", "```xml\n<a/>"},
      {"```json{}```", "json", "{}"},
      {"plain", "json", "plain"},
      {"```", "", ""},
      {"``", "", "``"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveMarkdownFences(c.text, c.tag), c.want) << c.text;
}

}  // namespace
}  // namespace entities
