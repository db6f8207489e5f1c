#include "virir/internal/agents/llms/providers/openai_images.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/base64.h"
#include "media/v1/media_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_http_server.h"
#include "virir/internal/media/resolver.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace providers {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCreate = "/media.v1.MediaAPI/CreateMediaUpload";
constexpr std::string_view kDownload = "/media.v1.MediaAPI/GetMediaDownload";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Item(std::string_view json) { return std::string(json); }

// The media service's server side: uploads get ids m1, m2, ... whose bytes are served back.
class OpenAIImagesTest : public ::testing::Test {
 protected:
  OpenAIImagesTest() {
    api_.Handle(kCreate, [this](const google::protobuf::Message& request,
                                google::protobuf::Message& response) {
      const auto& create = static_cast<const media::v1::CreateMediaUploadRequest&>(request);
      std::string id;
      {
        std::lock_guard lock(mu_);
        id = "m" + std::to_string(++uploads_);
        names_.push_back(create.filename() + " " + create.mime_type());
      }
      http_.ExpectUpload("/upload/" + id, "PUT", {});
      auto& reply = static_cast<media::v1::CreateMediaUploadResponse&>(response);
      reply.mutable_media()->set_media_id(id);
      reply.mutable_upload_target()->set_upload_url(http_.Url("/upload/" + id));
      reply.mutable_upload_target()->set_method("PUT");
      return grpc::Status::OK;
    });
    api_.Handle(kDownload, [this](const google::protobuf::Message& request,
                                  google::protobuf::Message& response) {
      const auto& id = static_cast<const media::v1::GetMediaDownloadRequest&>(request).media_id();
      static_cast<media::v1::GetMediaDownloadResponse&>(response)
          .mutable_download_target()
          ->set_download_url(http_.Url("/download/" + id));
      return grpc::Status::OK;
    });
  }
  ~OpenAIImagesTest() override { fs::remove_all(dir_); }

  RegisterTemporaryPathFunc Register() {
    return [this](std::string_view path) -> base::Result<void> {
      registered_.emplace_back(path);
      return {};
    };
  }

  testkit::FakeApiServer api_;
  testkit::FakeHttpServer http_;
  zeru::MediaService media_{
      api_.Connect(),
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)),
      nullptr,
      {.urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp}};
  static fs::path MakeDir() {
    char pattern[] = "/tmp/openai-images-test-XXXXXX";
    return ::mkdtemp(pattern);
  }

  fs::path dir_ = MakeDir();
  openAIGeneratedImages images_{dir_};
  std::vector<std::string> registered_;
  std::mutex mu_;
  int uploads_ = 0;
  std::vector<std::string> names_;
  base::Context ctx_;
};

TEST_F(OpenAIImagesTest, TwoImagesStoredThenReplayedFromFileAndAfterItIsGone) {
  const std::vector<std::string> items = {
      Item(R"({"type":"reasoning","id":"r1"})"),
      Item(R"({"type":"image_generation_call","id":"ig_1","status":"completed","result":")" +
           base::EncodeBase64("first image") + R"(","revised_prompt":"a cat"})"),
      Item(R"({"type":"image_generation_call","id":"ig_2","result":")" +
           base::EncodeBase64("second image") + R"("})"),
      Item(R"({"type":"image_generation_call","id":"ig_3","status":"in_progress"})"),
      Item(R"({"type":"image_generation_call","id":"ig_4","result":"direri-media://old"})"),
  };
  auto stored = images_.storeGeneratedImages(ctx_, items, &media_, Register(), "png");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(names_, (std::vector<std::string>{"openai-generated-image-1.png image/png",
                                              "openai-generated-image-2.png image/png"}));
  ASSERT_EQ(stored->items.size(), 5u);
  EXPECT_EQ(stored->items[0], items[0]);
  EXPECT_EQ(stored->items[1],
            R"({"id":"ig_1","result":"direri-media://m1","revised_prompt":"a cat",)"
            R"("status":"completed","type":"image_generation_call"})");
  EXPECT_EQ(stored->items[2],
            R"({"id":"ig_2","result":"direri-media://m2","type":"image_generation_call"})");
  EXPECT_EQ(stored->items[3], items[3]);
  EXPECT_EQ(stored->items[4], items[4]);

  ASSERT_TRUE(stored->content);
  ASSERT_EQ(stored->content->Parts.size(), 2u);
  const auto& first = *stored->content->Parts[0]->Attachment;
  EXPECT_EQ(first.MediaID, "m1");
  EXPECT_EQ(first.Kind, entities::ContentKind::kImage);
  EXPECT_EQ(first.MimeType, "image/png");
  EXPECT_EQ(first.Filename, "openai-generated-image-1.png");
  EXPECT_EQ(first.SizeBytes, 11);
  EXPECT_EQ(first.ImageDetail, entities::ImageDetail::kOriginal);
  EXPECT_EQ(stored->content->Parts[1]->Attachment->MediaID, "m2");

  ASSERT_EQ(registered_.size(), 2u);
  for (const std::string& path : registered_) {
    EXPECT_EQ(fs::path(path).parent_path(), dir_);
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("zeru-openai-generated-"));
    EXPECT_EQ(fs::path(path).extension(), ".png");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(ReadAll(registered_[0]), "first image");
  const auto uploads = http_.Requests();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].body, "second image");

  // Replayed from the local file: only the four members go back.
  auto replay = images_.materializeGeneratedImageResult(ctx_, stored->items[1], nullptr);
  ASSERT_TRUE(replay) << replay.error().message();
  EXPECT_EQ(*replay, R"({"id":"ig_1","result":")" + base::EncodeBase64("first image") +
                         R"(","status":"completed","type":"image_generation_call"})");

  // The file is gone: without a resolver it cannot be rebuilt; with one it comes from the
  // media service, and a missing status reads "completed".
  fs::remove(registered_[1]);
  replay = images_.materializeGeneratedImageResult(ctx_, stored->items[2], nullptr);
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error().message(), "cannot resolve OpenAI generated image m2");
  http_.Serve("/download/m2", "second image", "image/png");
  media::Resolver resolver(&media_);
  replay = images_.materializeGeneratedImageResult(ctx_, stored->items[2], &resolver);
  ASSERT_TRUE(replay) << replay.error().message();
  EXPECT_EQ(*replay, R"({"id":"ig_2","result":")" + base::EncodeBase64("second image") +
                         R"(","status":"completed","type":"image_generation_call"})");

  // Other items go unchanged, byte for byte.
  const std::string other = R"({"type":"message", "id":"x"})";
  EXPECT_EQ(images_.materializeGeneratedImageResult(ctx_, other, nullptr).value(), other);
}

TEST_F(OpenAIImagesTest, Refusals) {
  const auto store = [&](std::string item, zeru::MediaService* media,
                         RegisterTemporaryPathFunc register_path) {
    auto stored = images_.storeGeneratedImages(ctx_, {item}, media, register_path, "jpeg");
    return stored ? std::string("ok") : stored.error().message();
  };
  const std::string image =
      R"({"type":"image_generation_call","id":"ig","result":")" + base::EncodeBase64("x") + "\"}";
  EXPECT_EQ(store(R"({"type":"image_generation_call","status":"failed"})", &media_, Register()),
            "OpenAI image generation failed");
  EXPECT_EQ(store(R"({"type":"image_generation_call","result":"***"})", &media_, Register())
                .substr(0, 31),
            "decode OpenAI generated image: ");
  EXPECT_EQ(store("[1]", &media_, Register()).substr(0, 36),
            "decode OpenAI response output item: ");
  EXPECT_EQ(store(image, nullptr, Register()),
            "OpenAI generated image output but media service is not configured");
  EXPECT_EQ(store(image, &media_, nullptr), "temporary path registration is not configured");
  EXPECT_EQ(store(image, &media_,
                  [](std::string_view) -> base::Result<void> {
                    return base::Fail("temporary path must be absolute");
                  }),
            "register OpenAI generated image temp file: temporary path must be absolute");
  // The refused files were removed.
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_EQ(names_.back(), "openai-generated-image-1.jpg image/jpeg");

  const auto materialize = [&](std::string item) {
    auto sent = images_.materializeGeneratedImageResult(ctx_, item, nullptr);
    return sent ? *sent : sent.error().message();
  };
  EXPECT_EQ(materialize("{"), "invalid OpenAI response output item");
  EXPECT_EQ(materialize(R"({"type":"image_generation_call","result":"direri-media://"})"),
            "OpenAI image generation output has empty media ID");
  auto stored = images_.storeGeneratedImages(ctx_, {image}, &media_, Register(), "webp");
  ASSERT_TRUE(stored) << stored.error().message();
  const std::string id = "m" + std::to_string(names_.size());
  EXPECT_EQ(
      materialize(R"({"type":"image_generation_call","result":"direri-media://)" + id + "\"}"),
      "OpenAI image generation output has empty call ID");
}

}  // namespace
}  // namespace providers
