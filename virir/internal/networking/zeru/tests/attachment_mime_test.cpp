#include "virir/internal/networking/zeru/attachment_mime.h"

#include <gtest/gtest.h>

#include <string>

#include "common/v1/theme_types.pb.h"
#include "virir/internal/networking/zeru/walk_proto_messages.h"

namespace zeru {
namespace {

using namespace std::string_literals;

const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0"s;

TEST(AttachmentMimeType, GivenThenSecondThenSniffed) {
  EXPECT_EQ(AttachmentMimeType("", "", kPng), "image/png");
  EXPECT_EQ(AttachmentMimeType("image/webp", "image/gif", kPng), "image/webp");
  EXPECT_EQ(AttachmentMimeType("", "image/gif", kPng), "image/gif");
  EXPECT_EQ(AttachmentMimeType("", "", "just words"), "text/plain");
  EXPECT_EQ(AttachmentMimeType("", "", "\x01\x02\x03"), "application/octet-stream");
  // Given types are taken as they are; only sniffed ones lose their parameters.
  EXPECT_EQ(AttachmentMimeType("text/plain; charset=utf-8", "", "x"), "text/plain; charset=utf-8");
}

TEST(MediaFilename, OwnNameElseSessionMediaWithTheFirstExtension) {
  common::v1::AttachmentPart part;
  EXPECT_EQ(mediaFilename(part, "image/png"), "session-media.png");
  EXPECT_EQ(mediaFilename(part, "image/jpeg"), "session-media.jpeg");
  EXPECT_EQ(mediaFilename(part, "text/html; charset=utf-8"), "session-media.htm");
  EXPECT_EQ(mediaFilename(part, "application/x-no-such-type"), "session-media");
  EXPECT_EQ(mediaFilename(part, ""), "session-media");
  part.set_filename("photo.heic");
  EXPECT_EQ(mediaFilename(part, "image/png"), "photo.heic");
}

TEST(WalkProtoMessages, VisitsSetMessagesInsideUntilTheVisitorSaysNo) {
  common::v1::MultimodalContent content;
  content.add_parts()->set_text("hello");
  auto* attachment = content.add_parts()->mutable_attachment();
  attachment->set_media_id("m1");
  content.add_parts()->mutable_attachment()->set_media_id("m2");

  std::vector<std::string> seen;
  walkProtoMessages(&content, [&](google::protobuf::Message& m) {
    seen.push_back(m.GetDescriptor()->name());
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"MultimodalContent", "ContentPart", "ContentPart",
                                            "AttachmentPart", "ContentPart", "AttachmentPart"}));

  // A visitor that does not enter content parts never sees their attachments.
  seen.clear();
  walkProtoMessages(&content, [&](google::protobuf::Message& m) {
    seen.push_back(m.GetDescriptor()->name());
    return m.GetDescriptor() != common::v1::ContentPart::descriptor();
  });
  EXPECT_EQ(seen.size(), 4u);

  walkProtoMessages(nullptr, [](google::protobuf::Message&) -> bool {
    ADD_FAILURE();
    return true;
  });
}

TEST(WalkProtoMessages, EntersMapValuesAndLetsTheVisitorChangeThem) {
  common::v1::ThemeSyntaxColors colors;
  colors.mutable_plain()->set_red(0.1);
  (*colors.mutable_detailed())["a"].set_green(0.2);
  (*colors.mutable_detailed())["b"].set_blue(0.3);

  int colors_seen = 0;
  walkProtoMessages(&colors, [&](google::protobuf::Message& m) {
    if (auto* color = dynamic_cast<common::v1::ThemeColor*>(&m)) {
      ++colors_seen;
      color->set_alpha(1);
    }
    return true;
  });
  EXPECT_EQ(colors_seen, 3);  // plain and the two map values; unset fields are skipped
  EXPECT_EQ(colors.plain().alpha(), 1);
  EXPECT_EQ(colors.detailed().at("a").alpha(), 1);
  EXPECT_EQ(colors.detailed().at("b").alpha(), 1);
  EXPECT_EQ(colors.detailed().at("b").blue(), 0.3);
  EXPECT_FALSE(colors.has_keyword());
}

}  // namespace
}  // namespace zeru
