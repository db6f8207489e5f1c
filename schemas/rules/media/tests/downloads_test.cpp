#include "schemas/rules/media/downloads.h"

#include <gtest/gtest.h>

#include "schemas/rules/media/media_paging.h"

namespace rules::media {
namespace {

TEST(Downloads, RepliesWithoutTargetOrRecordAreErrors) {
  ::media::v1::GetMediaDownloadResponse reply;
  EXPECT_EQ(CheckDownloadReply(reply, "m1").error().message(),
            "GetMediaDownload(m1): empty download target");
  reply.mutable_download_target();
  EXPECT_FALSE(CheckDownloadReply(reply, "m1"));
  reply.mutable_download_target()->set_download_url("https://cdn.example.com/m1");
  EXPECT_TRUE(CheckDownloadReply(reply, "m1"));

  ::media::v1::GetMediaResponse media;
  EXPECT_EQ(CheckMediaReply(media, "m1").error().message(), "GetMedia(m1): empty media");
  media.mutable_media();
  EXPECT_TRUE(CheckMediaReply(media, "m1"));
}

TEST(Downloads, VideoAttachmentsAreVideoOfAtMostFiftyMebibytes) {
  struct Case {
    const char* type;
    std::int64_t size;
    bool usable;
  };
  const Case cases[] = {
      {"video/mp4", 1, true},   {"VIDEO/QuickTime", 52'428'800, true},
      {"video/mp4", 0, false},  {"video/mp4", 52'428'801, false},
      {"video/mp4", -1, false}, {"image/png", 10, false},
      {"video", 10, false},     {"application/video/mp4", 10, false},
  };
  for (const Case& c : cases) {
    ::media::v1::Media media;
    media.set_mime_type(c.type);
    media.set_size_bytes(c.size);
    EXPECT_EQ(IsUsableVideoAttachment(media), c.usable) << c.type << " " << c.size;
  }
}

TEST(Downloads, SavesUnderThePlainLastComponentOfTheFileName) {
  struct Case {
    const char* filename;
    const char* media_id;
    const char* saved;  // null: no name
  };
  const Case cases[] = {
      {"photo.png", "m1", "photo.png"},
      {"shots/2024/photo.png", "m1", "photo.png"},
      {"/etc/passwd", "m1", "passwd"},
      {"folder/", "m1", "folder"},
      {"..", "m1", "m1"},
      {"../..", "m1", "m1"},
      {"a/.", "m1", "m1"},
      {"", "m1", "m1"},
      {"bad\nname.txt", "m1", "m1"},
      {"", "../evil", nullptr},
      {"", "", nullptr},
      {"..", "a/b", nullptr},
  };
  for (const Case& c : cases) {
    ::media::v1::Media media;
    media.set_filename(c.filename);
    media.set_media_id(c.media_id);
    auto name = DownloadFileName(media);
    if (c.saved == nullptr) {
      EXPECT_FALSE(name) << c.filename << " " << c.media_id;
    } else {
      ASSERT_TRUE(name) << c.filename;
      EXPECT_EQ(*name, c.saved) << c.filename;
    }
  }
  ::media::v1::Media long_name;
  long_name.set_filename(std::string(256, 'a'));
  long_name.set_media_id("m9");
  EXPECT_EQ(*DownloadFileName(long_name), "m9");
  ::media::v1::Media unnamed;
  unnamed.set_media_id("a/b");
  EXPECT_EQ(DownloadFileName(unnamed).error().message(),
            "media \"a/b\" has no file name that can be saved");
}

TEST(MediaPaging, PagesUntilTheTotalOrAnEmptyPage) {
  const auto first = MediaPageRequest(0);
  EXPECT_EQ(first.limit(), 50);
  EXPECT_EQ(first.offset(), 0);

  ::media::v1::ListUserMediaResponse page;
  for (int i = 0; i < 50; ++i) page.add_media();
  page.set_total_count(120);
  EXPECT_EQ(NextMediaOffset(0, page), 50);
  EXPECT_EQ(NextMediaOffset(50, page), 100);
  EXPECT_EQ(NextMediaOffset(70, page), std::nullopt);  // 120 reached
  page.set_total_count(0);
  EXPECT_EQ(NextMediaOffset(0, page), std::nullopt);
  page.set_total_count(INT32_MAX);
  EXPECT_EQ(NextMediaOffset(INT32_MAX - 10, page), std::nullopt);

  ::media::v1::ListUserMediaResponse empty;
  empty.set_total_count(500);
  EXPECT_EQ(NextMediaOffset(50, empty), std::nullopt);
}

}  // namespace
}  // namespace rules::media
