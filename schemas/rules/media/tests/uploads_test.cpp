#include "schemas/rules/media/uploads.h"

#include <gtest/gtest.h>

#include <functional>

#include "schemas/rules/media/sha256_hex.h"

namespace rules::media {
namespace {

using ::media::v1::CreateMediaUploadRequest;
using ::media::v1::CreateMediaUploadResponse;
using namespace std::chrono_literals;

TEST(Uploads, AgentRequestsAlwaysCarryTheChecksum) {
  auto request = AgentUploadRequest("", "", "png-bytes", SessionMediaPurpose("h1"), "h1");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->filename(), "generated-image");
  EXPECT_EQ(request->mime_type(), "application/octet-stream");
  EXPECT_EQ(request->size_bytes(), 9);
  ASSERT_TRUE(request->has_checksum_sha256());
  EXPECT_EQ(request->checksum_sha256(), Sha256Hex("png-bytes"));
  EXPECT_EQ(request->purpose(), ::media::v1::MEDIA_PURPOSE_SESSION_ARTIFACT);
  EXPECT_EQ(request->history_id(), "h1");
  EXPECT_FALSE(request->has_thumbnail());

  EXPECT_EQ(SessionMediaPurpose(""), ::media::v1::MEDIA_PURPOSE_SESSION_UPLOAD);
  auto empty = AgentUploadRequest("a.png", "image/png", "", SessionMediaPurpose(""), "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "cannot upload empty media");
}

TEST(Uploads, UnsetAndEmptyChecksumsDifferOnTheWire) {
  CreateMediaUploadRequest unset;
  CreateMediaUploadRequest empty;
  empty.set_checksum_sha256("");
  EXPECT_EQ(unset.SerializeAsString(), "");
  EXPECT_EQ(empty.SerializeAsString(), std::string("\x22\x00", 2));
}

CreateMediaUploadResponse Created() {
  CreateMediaUploadResponse reply;
  reply.mutable_media()->set_media_id("m1");
  reply.mutable_upload_target()->set_upload_url("https://uploads.example.com/m1");
  return reply;
}

TEST(Uploads, ASucceededCallWithoutItemOrTargetIsAFailedCreation) {
  auto good = CheckCreatedUpload(Created(), "a.png");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->media.media_id(), "m1");

  struct Case {
    std::function<void(CreateMediaUploadResponse&)> change;
    const char* error;
  };
  const Case cases[] = {
      {[](auto& r) { r.clear_media(); }, "CreateMediaUpload(a.png): empty media_id"},
      {[](auto& r) { r.mutable_media()->clear_media_id(); },
       "CreateMediaUpload(a.png): empty media_id"},
      {[](auto& r) { r.clear_upload_target(); }, "CreateMediaUpload(a.png): empty upload target"},
      {[](auto& r) { r.mutable_upload_target()->clear_upload_url(); },
       "CreateMediaUpload(a.png): empty upload target"},
  };
  for (const Case& c : cases) {
    auto reply = Created();
    c.change(reply);
    auto checked = CheckCreatedUpload(reply, "a.png");
    ASSERT_FALSE(checked) << c.error;
    EXPECT_EQ(checked.error().message(), c.error);
    EXPECT_TRUE(checked.error().Is(kFailedCreation));
  }
}

TEST(Uploads, ThumbnailRepliesCountOnlyWhenOneWasSent) {
  CreateMediaUploadRequest without;
  auto reply = Created();
  reply.mutable_thumbnail_media()->set_media_id("t1");
  auto ignored = CheckCreatedThumbnail(without, reply);
  ASSERT_TRUE(ignored);
  EXPECT_FALSE(ignored->has_value());

  CreateMediaUploadRequest with;
  with.mutable_thumbnail()->set_filename("thumb.jpg");
  auto missing_target = CheckCreatedThumbnail(with, reply);
  ASSERT_FALSE(missing_target);
  EXPECT_EQ(missing_target.error().message(),
            "CreateMediaUpload(thumb.jpg): empty thumbnail upload target");

  reply.mutable_thumbnail_upload_target()->set_upload_url("https://uploads.example.com/t1");
  auto thumbnail = CheckCreatedThumbnail(with, reply);
  ASSERT_TRUE(thumbnail);
  ASSERT_TRUE(thumbnail->has_value());
  EXPECT_EQ((*thumbnail)->media.media_id(), "t1");
}

TEST(Uploads, TargetsLastFifteenMinutesFromTheRequest) {
  const auto asked = std::chrono::system_clock::time_point(1'000s);
  EXPECT_EQ(UploadTargetExpiry(asked), asked + 900s);
}

}  // namespace
}  // namespace rules::media
