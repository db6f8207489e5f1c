#include "virir/internal/agents/transcript/session_media.h"

#include <gtest/gtest.h>

namespace transcript {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0');

entities::Ref<entities::MultimodalContent> TextAndPng(std::string filename = "") {
  auto content = std::make_shared<entities::MultimodalContent>();
  auto text = std::make_shared<entities::ContentPart>();
  text->Text = "look";
  auto image = std::make_shared<entities::ContentPart>();
  image->Text = "caption";
  image->Attachment = std::make_shared<entities::AttachmentPart>();
  image->Attachment->Filename = std::move(filename);
  image->Attachment->InlineData = std::make_shared<entities::InlineData>();
  image->Attachment->InlineData->Data.assign(kPng.begin(), kPng.end());
  content->Parts = {text, image};
  return content;
}

TEST(StoreInlineAttachmentsTest, StoresSniffedPngUnderDefaultName) {
  auto content = TextAndPng();
  std::string stored_name, stored_type;
  auto result = StoreInlineAttachments(
      base::Context(), content,
      [&](const base::Context&, std::string_view name, std::string_view type,
          std::string_view bytes) -> base::Result<std::string> {
        stored_name = name;
        stored_type = type;
        EXPECT_EQ(bytes, kPng);
        return "media-1";
      },
      [](std::string_view line) { ADD_FAILURE() << line; });
  ASSERT_EQ(result->Parts.size(), 2u);
  EXPECT_EQ(result->Parts[0], content->Parts[0]);  // unchanged
  const auto& attachment = *result->Parts[1]->Attachment;
  EXPECT_EQ(result->Parts[1]->Text, "caption");
  EXPECT_EQ(attachment.MediaID, "media-1");
  EXPECT_EQ(attachment.MimeType, "image/png");
  EXPECT_EQ(attachment.SizeBytes, static_cast<std::int64_t>(kPng.size()));
  EXPECT_EQ(attachment.InlineData, nullptr);
  EXPECT_EQ(stored_name, "session-media.png");
  EXPECT_EQ(stored_type, "image/png");
  // The given content is not changed.
  EXPECT_NE(content->Parts[1]->Attachment->InlineData, nullptr);
}

TEST(StoreInlineAttachmentsTest, FailedStoreKeepsBytesInline) {
  auto content = TextAndPng();
  std::vector<std::string> lines;
  auto result = StoreInlineAttachments(
      base::Context(), content,
      [](const base::Context&, std::string_view, std::string_view,
         std::string_view) -> base::Result<std::string> { return base::Fail("offline"); },
      [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(result->Parts[1], content->Parts[1]);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"[media] keeping a image/png of 24 bytes inline: offline"}));
}

TEST(SafeMediaFilenameTest, PeerNamesBecomeSafeBaseNames) {
  struct Case {
    std::string given;
    std::string safe;
  };
  const Case cases[] = {
      {"photo.png", "photo.png"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\a.png", "a.png"},
      {"bad\nname\r\x01.png", "badname.png"},
      {"..", "session-media.png"},
      {"dir/", "session-media.png"},
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(254, 'a') + "é", std::string(254, 'a')},  // never half a character
  };
  for (const Case& c : cases) EXPECT_EQ(SafeMediaFilename(c.given, "image/png"), c.safe) << c.given;
  EXPECT_EQ(SafeMediaFilename("", "application/x-unknown-thing"), "session-media");
}

}  // namespace
}  // namespace transcript
