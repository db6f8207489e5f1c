#include "virir/internal/agents/llms/providers/codex_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace providers {
namespace {

entities::Ref<entities::ContentPart> Attachment(entities::ContentKind kind, std::string mime,
                                                std::string bytes) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = kind;
  attachment->MimeType = std::move(mime);
  attachment->InlineData = std::make_shared<entities::InlineData>();
  attachment->InlineData->Data.assign(bytes.begin(), bytes.end());
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::move(attachment);
  return part;
}

TEST(CodexInputTest, TextThenImagesAsDataURLs) {
  entities::MultimodalContent content;
  content.Parts.push_back(Attachment(entities::ContentKind::kFile, "application/pdf", "%PDF"));
  content.Parts.push_back(Attachment(entities::ContentKind::kImage, "image/png", "abc"));
  nlohmann::json items = nlohmann::json::array();
  ASSERT_TRUE(codexInput(base::Context(), items, "look", &content, nullptr));
  EXPECT_EQ(items,
            nlohmann::json::parse(R"([{"type":"text","text":"look"},)"
                                  R"({"type":"image","url":"data:image/png;base64,YWJj"}])"));

  // Blank text and only a PDF: nothing at all.
  entities::MultimodalContent pdf;
  pdf.Parts.push_back(Attachment(entities::ContentKind::kFile, "application/pdf", "%PDF"));
  items = nlohmann::json::array();
  ASSERT_TRUE(codexInput(base::Context(), items, " \n\t", &pdf, nullptr));
  EXPECT_TRUE(items.empty());
}

TEST(CodexInputTest, RefusedImages) {
  struct Case {
    const char* name;
    std::string mime;
    std::string bytes;
    bool inline_data;
    std::string error;
  } cases[] = {
      {"empty", "image/png", "", true, "Codex image must be between 1 byte and 20 MiB"},
      {"one byte over", "image/png", std::string((20 << 20) + 1, 'x'), true,
       "Codex image must be between 1 byte and 20 MiB"},
      {"type", "image/tiff", "x", true, "unsupported Codex image type \"image/tiff\""},
      {"no bytes", "image/png", "", false, "Codex requires uploaded or inline images"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entities::MultimodalContent content;
    content.Parts.push_back(Attachment(entities::ContentKind::kImage, c.mime, c.bytes));
    if (!c.inline_data) content.Parts.back()->Attachment->InlineData.reset();
    nlohmann::json items = nlohmann::json::array();
    base::Result<void> got = codexInput(base::Context(), items, "x", &content, nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
  }
  // Exactly 20 MiB is taken.
  entities::MultimodalContent largest;
  largest.Parts.push_back(
      Attachment(entities::ContentKind::kImage, "image/gif", std::string(20 << 20, 'x')));
  nlohmann::json items = nlohmann::json::array();
  EXPECT_TRUE(codexInput(base::Context(), items, "", &largest, nullptr));
}

}  // namespace
}  // namespace providers
