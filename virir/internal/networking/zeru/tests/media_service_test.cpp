#include "virir/internal/networking/zeru/media_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "media/v1/media_api.pb.h"
#include "schemas/rules/media/sha256_hex.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_http_server.h"
#include "virir/core/grpc/status_error.h"

namespace zeru {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCreate = "/media.v1.MediaAPI/CreateMediaUpload";
constexpr std::string_view kDownload = "/media.v1.MediaAPI/GetMediaDownload";
constexpr std::string_view kGet = "/media.v1.MediaAPI/GetMedia";
constexpr std::string_view kDelete = "/media.v1.MediaAPI/DeleteMedia";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MediaServiceTest : public ::testing::Test {
 protected:
  MediaServiceTest() {
    char pattern[] = "/tmp/media-test-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~MediaServiceTest() override { fs::remove_all(dir_); }

  MediaService Service(MediaService::Options options = {
                           .urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp}) {
    return MediaService(api_.Connect(), token_, cache_, options);
  }

  // CreateMediaUpload hands out `id` with an upload target on the HTTP fake (or at `url` when
  // given).
  void ScriptCreate(std::string id, std::string method = "",
                    std::map<std::string, std::string> headers = {}, std::string url = "") {
    api_.Reset(kCreate);
    media::v1::CreateMediaUploadResponse reply;
    reply.mutable_media()->set_media_id(id);
    reply.mutable_upload_target()->set_upload_url(url.empty() ? http_.Url("/upload/" + id) : url);
    reply.mutable_upload_target()->set_method(method);
    for (const auto& [name, value] : headers) {
      (*reply.mutable_upload_target()->mutable_headers())[name] = value;
    }
    api_.Reply(kCreate, reply);
  }

  // GetMediaDownload hands out a target on the HTTP fake that serves `body`.
  void ScriptDownload(std::string id, std::string body, std::string content_type,
                      unsigned status = 200) {
    api_.Reset(kDownload);
    media::v1::GetMediaDownloadResponse reply;
    reply.mutable_download_target()->set_download_url(http_.Url("/download/" + id));
    api_.Reply(kDownload, reply);
    http_.Serve("/download/" + id, std::move(body), std::move(content_type), status);
  }

  testkit::FakeApiServer api_;
  testkit::FakeHttpServer http_;
  std::shared_ptr<AccessToken> token_ =
      std::make_shared<AccessToken>(std::string(testkit::FakeApiServer::kToken));
  std::shared_ptr<mediaByteCache> cache_ = std::make_shared<mediaByteCache>(1 << 20);
  base::Context ctx_;
  fs::path dir_;
};

TEST_F(MediaServiceTest, UploadSendsDefaultsThenPutsTheBytes) {
  ScriptCreate("m1");
  http_.ExpectUpload("/upload/m1", "PUT", {{"Content-Type", "application/octet-stream"}});
  MediaService service = Service();

  auto id = service.UploadMedia(ctx_, "", "", ShareBytes("hello"));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "m1");

  const auto calls = api_.CallsTo(kCreate);
  ASSERT_EQ(calls.size(), 1u);
  const auto& request = static_cast<const media::v1::CreateMediaUploadRequest&>(*calls[0].request);
  EXPECT_EQ(request.filename(), "generated-image");
  EXPECT_EQ(request.mime_type(), "application/octet-stream");
  EXPECT_EQ(request.size_bytes(), 5);
  EXPECT_EQ(request.checksum_sha256(), rules::media::Sha256Hex("hello"));
  EXPECT_EQ(request.purpose(), media::v1::MEDIA_PURPOSE_SESSION_UPLOAD);
  EXPECT_EQ(request.history_id(), "");
  EXPECT_FALSE(request.has_thumbnail());
  EXPECT_EQ(calls[0].metadata.find("authorization")->second, "Bearer test-token");

  const auto puts = http_.Requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].status, 200u);
  EXPECT_EQ(puts[0].body, "hello");
  EXPECT_EQ(puts[0].headers.find("content-length")->second, "5");

  // A replaced token goes with the next call.
  token_->Set("second-token");
  api_.AcceptToken("second-token");
  ScriptCreate("m2");
  http_.ExpectUpload("/upload/m2", "PUT", {{"Content-Type", "image/png"}});
  id = service.UploadMediaWithPurpose(ctx_, "a.png", "image/png", ShareBytes("png"),
                                      media::v1::MEDIA_PURPOSE_TOOL_ARTIFACT);
  ASSERT_TRUE(id) << id.error().message();
  const auto second = api_.CallsTo(kCreate).back();
  EXPECT_EQ(static_cast<const media::v1::CreateMediaUploadRequest&>(*second.request).purpose(),
            media::v1::MEDIA_PURPOSE_TOOL_ARTIFACT);
  EXPECT_EQ(second.metadata.find("authorization")->second, "Bearer second-token");
}

TEST_F(MediaServiceTest, EmptyBytesFailBeforeAnyCall) {
  MediaService service = Service();
  for (MediaBytes bytes : {ShareBytes(""), MediaBytes()}) {
    auto id = service.UploadMedia(ctx_, "a.png", "image/png", bytes);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(), "cannot upload empty media");
  }
  EXPECT_TRUE(api_.CallsTo(kCreate).empty());
}

TEST_F(MediaServiceTest, TargetMethodAndHeadersShapeThePut) {
  // No method: PUT. The target's Content-Type wins over the upload's type.
  ScriptCreate("m1", "", {{"Content-Type", "image/webp"}, {"x-goog-meta", "a"}});
  http_.ExpectUpload("/upload/m1", "PUT", {{"Content-Type", "image/webp"}, {"x-goog-meta", "a"}});
  MediaService service = Service();
  auto id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("bytes"));
  ASSERT_TRUE(id) << id.error().message();
  auto requests = http_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].status, 200u);
  EXPECT_EQ(requests[0].headers.count("content-type"), 1u);

  ScriptCreate("m2", "POST");
  http_.ExpectUpload("/upload/m2", "POST", {{"Content-Type", "image/png"}});
  id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("other bytes"));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(http_.Requests().back().status, 200u);
}

TEST_F(MediaServiceTest, RefusedTargetsSendNothing) {
  const std::string secret = "X-Amz-Signature=s3cr3t";
  const struct {
    std::string url;
    std::map<std::string, std::string> headers;
    rules::media::UrlPolicy policy;
  } cases[] = {
      {http_.Url("/upload/m1?" + secret), {}, rules::media::UrlPolicy::kHttpsOnly},
      {"file:///etc/passwd?" + secret, {}, rules::media::UrlPolicy::kAllowPlainHttp},
      {http_.Url("/upload/m1"),
       {{"x-meta", "a\r\nHost: " + secret}},
       rules::media::UrlPolicy::kAllowPlainHttp},
  };
  for (const auto& c : cases) {
    ScriptCreate("m1", "", c.headers, c.url);
    MediaService service = Service({.urlPolicy = c.policy});
    auto id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("bytes"));
    ASSERT_FALSE(id) << c.url;
    EXPECT_TRUE(id.error().message().starts_with("build upload request: ")) << id.error().message();
    EXPECT_EQ(id.error().message().find("s3cr3t"), std::string::npos) << id.error().message();
  }
  EXPECT_TRUE(http_.Requests().empty());
}

TEST_F(MediaServiceTest, RefusedUploadsReportStatusAndBody) {
  const struct {
    std::string id;
    unsigned status;
    std::string body;
    std::string want;
  } cases[] = {
      {"m1", 403, "<Error>AccessDenied</Error>",
       "upload media m1: HTTP 403: <Error>AccessDenied</Error>"},
      {"m2", 403, "", "upload media m2: HTTP 403"},
      {"m3", 500, std::string(5000, 'x'), "upload media m3: HTTP 500: " + std::string(2048, 'x')},
  };
  MediaService service = Service();
  for (const auto& c : cases) {
    ScriptCreate(c.id);
    http_.ExpectUpload("/upload/" + c.id, "PUT", {}, c.status, c.body);
    auto id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("bytes of " + c.id));
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message(), c.want);
  }

  // A transport failure names the media, never the address.
  ScriptCreate("m4", "", {}, "http://127.0.0.1:1/upload?X-Amz-Signature=s3cr3t");
  auto id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("bytes"));
  ASSERT_FALSE(id);
  EXPECT_TRUE(id.error().message().starts_with("upload media m4: ")) << id.error().message();
  EXPECT_EQ(id.error().message().find("s3cr3t"), std::string::npos);
  EXPECT_EQ(id.error().message().find("127.0.0.1"), std::string::npos);
}

TEST_F(MediaServiceTest, ResolvingWhatWasJustUploadedMakesNoNetworkCall) {
  ScriptCreate("m1");
  http_.ExpectUpload("/upload/m1", "PUT", {});
  MediaService service = Service();
  const MediaBytes bytes = ShareBytes("picture");
  ASSERT_TRUE(service.UploadMediaWithPurpose(ctx_, "a.png", "image/png", bytes,
                                             media::v1::MEDIA_PURPOSE_SESSION_UPLOAD));

  auto resolved = service.ResolveMedia(ctx_, "m1");
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(resolved->Data.get(), bytes.get());
  EXPECT_EQ(resolved->MimeType, "image/png");
  EXPECT_TRUE(api_.CallsTo(kDownload).empty());
  EXPECT_EQ(http_.Requests().size(), 1u);  // the upload alone

  // Into a file as well, within its limit or not.
  auto type = service.ResolveMediaToFile(ctx_, "m1", dir_ / "m1", 3);
  ASSERT_FALSE(type);
  EXPECT_EQ(type.error().message(), "media m1 exceeds 3 bytes");
  EXPECT_FALSE(fs::exists(dir_ / "m1"));
  type = service.ResolveMediaToFile(ctx_, "m1", dir_ / "m1", 0);
  ASSERT_TRUE(type) << type.error().message();
  EXPECT_EQ(*type, "image/png");
  EXPECT_EQ(ReadFile(dir_ / "m1"), "picture");
  EXPECT_TRUE(api_.CallsTo(kDownload).empty());
}

TEST_F(MediaServiceTest, ResolveDownloadsOnceThenUsesTheCache) {
  ScriptDownload("m1", "downloaded", "image/gif");
  MediaService service = Service();
  for (int i = 0; i < 2; ++i) {
    auto resolved = service.ResolveMedia(ctx_, "m1");
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved->Data, "downloaded");
    EXPECT_EQ(resolved->MimeType, "image/gif");
  }
  EXPECT_EQ(api_.CallsTo(kDownload).size(), 1u);
  EXPECT_EQ(http_.Requests().size(), 1u);
  EXPECT_EQ(
      static_cast<const media::v1::GetMediaDownloadRequest&>(*api_.CallsTo(kDownload)[0].request)
          .media_id(),
      "m1");

  ScriptDownload("m2", "untyped", "");
  auto resolved = service.ResolveMedia(ctx_, "m2");
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(resolved->MimeType, "application/octet-stream");
}

TEST_F(MediaServiceTest, ResolveFailures) {
  MediaService service =
      Service({.urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp, .maxResolveBytes = 10});
  // Status 204 is a success status, yet not a download.
  ScriptDownload("m1", "", "image/png", 204);
  auto resolved = service.ResolveMedia(ctx_, "m1");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().message(), "download media m1: HTTP 204");

  ScriptDownload("m2", "not found", "text/plain", 404);
  resolved = service.ResolveMedia(ctx_, "m2");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().message(), "download media m2: HTTP 404");

  // Read no more than the bound into memory.
  ScriptDownload("m3", std::string(11, 'b'), "image/png");
  resolved = service.ResolveMedia(ctx_, "m3");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().message(), "download media m3 exceeds 10 bytes");

  api_.Reset(kDownload);
  api_.Reply(kDownload, media::v1::GetMediaDownloadResponse());
  resolved = service.ResolveMedia(ctx_, "m4");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().message(), "GetMediaDownload(m4): empty download target");

  api_.Reset(kDownload);
  api_.Fail(kDownload, grpc::StatusCode::NOT_FOUND, "gone");
  resolved = service.ResolveMedia(ctx_, "m5");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().message(),
            "GetMediaDownload(m5): rpc error: code = NotFound desc = gone");
  EXPECT_EQ(core::grpc::CodeOf(resolved.error()), grpc::StatusCode::NOT_FOUND);

  // Nothing that failed was cached.
  ScriptDownload("m1", "now there", "image/png");
  resolved = service.ResolveMedia(ctx_, "m1");
  ASSERT_TRUE(resolved) << resolved.error().message();
  EXPECT_EQ(*resolved->Data, "now there");
}

TEST_F(MediaServiceTest, ResolveToFileKeepsToItsLimit) {
  ScriptDownload("m1", "eleven byte", "image/png");
  MediaService service = Service();
  const fs::path path = dir_ / "out.png";

  auto type = service.ResolveMediaToFile(ctx_, "m1", path, 10);
  ASSERT_FALSE(type);
  EXPECT_EQ(type.error().message(), "download media m1 exceeds 10 bytes");
  EXPECT_FALSE(fs::exists(path));

  for (std::int64_t limit : {11, 0}) {
    type = service.ResolveMediaToFile(ctx_, "m1", path, limit);
    ASSERT_TRUE(type) << type.error().message();
    EXPECT_EQ(*type, "image/png");
    EXPECT_EQ(ReadFile(path), "eleven byte");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // Downloads to files are not cached.
  EXPECT_EQ(api_.CallsTo(kDownload).size(), 3u);

  // An existing file is truncated; a refused download leaves none.
  std::ofstream(dir_ / "long") << std::string(100, 'o');
  ASSERT_TRUE(service.ResolveMediaToFile(ctx_, "m1", dir_ / "long", 0));
  EXPECT_EQ(ReadFile(dir_ / "long"), "eleven byte");

  ScriptDownload("m2", "", "image/png", 204);
  type = service.ResolveMediaToFile(ctx_, "m2", dir_ / "m2", 0);
  ASSERT_FALSE(type);
  EXPECT_EQ(type.error().message(), "download media m2: HTTP 204");
  EXPECT_FALSE(fs::exists(dir_ / "m2"));

  // The Content-Type comes back as it was, empty included.
  ScriptDownload("m3", "x", "");
  type = service.ResolveMediaToFile(ctx_, "m3", dir_ / "m3", 0);
  ASSERT_TRUE(type) << type.error().message();
  EXPECT_EQ(*type, "");
}

TEST_F(MediaServiceTest, ResolveToFileWritesOnlyRegularFiles) {
  ScriptDownload("m1", "payload", "image/png");
  MediaService service = Service();

  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, dir_ / "link");
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);

  for (const char* name : {"link", "folder", "fifo"}) {
    auto type = service.ResolveMediaToFile(ctx_, "m1", dir_ / name, 0);
    ASSERT_FALSE(type) << name;
    EXPECT_TRUE(type.error().message().starts_with("create media file: open "))
        << type.error().message();
  }
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));

  // From the cache as well.
  ScriptCreate("m2");
  http_.ExpectUpload("/upload/m2", "PUT", {});
  ASSERT_TRUE(service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("cached")));
  auto type = service.ResolveMediaToFile(ctx_, "m2", dir_ / "link", 0);
  ASSERT_FALSE(type);
  EXPECT_TRUE(type.error().message().starts_with("write media file: open "))
      << type.error().message();
  EXPECT_EQ(ReadFile(victim), "keep me");
}

TEST_F(MediaServiceTest, MediaRecords) {
  MediaService service = Service();
  media::v1::GetMediaResponse reply;
  reply.mutable_media()->set_media_id("m1");
  reply.mutable_media()->set_mime_type("image/png");
  api_.Reply(kGet, reply);
  auto media = service.GetMedia(ctx_, "m1");
  ASSERT_TRUE(media) << media.error().message();
  EXPECT_EQ(media->mime_type(), "image/png");

  api_.Reset(kGet);
  api_.Reply(kGet, media::v1::GetMediaResponse());
  media = service.GetMedia(ctx_, "m1");
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error().message(), "GetMedia(m1): empty media");

  api_.Reset(kGet);
  api_.Fail(kGet, grpc::StatusCode::PERMISSION_DENIED, "no");
  media = service.GetMedia(ctx_, "m1");
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error().message(), "GetMedia(m1): rpc error: code = PermissionDenied desc = no");

  ASSERT_TRUE(service.DeleteMedia(ctx_, "m1"));
  EXPECT_EQ(static_cast<const media::v1::DeleteMediaRequest&>(*api_.CallsTo(kDelete)[0].request)
                .media_id(),
            "m1");
  api_.Fail(kDelete, grpc::StatusCode::NOT_FOUND, "gone");
  auto deleted = service.DeleteMedia(ctx_, "m1");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "DeleteMedia(m1): rpc error: code = NotFound desc = gone");
}

TEST_F(MediaServiceTest, CreationFailures) {
  MediaService service = Service();
  api_.Fail(kCreate, grpc::StatusCode::INTERNAL, "boom");
  auto id = service.UploadMedia(ctx_, "", "image/png", ShareBytes("bytes"));
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(),
            "CreateMediaUpload(generated-image): rpc error: code = Internal desc = boom");

  api_.Reset(kCreate);
  api_.Reply(kCreate, media::v1::CreateMediaUploadResponse());
  id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("bytes"));
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "CreateMediaUpload(a.png): empty media_id");

  media::v1::CreateMediaUploadResponse no_target;
  no_target.mutable_media()->set_media_id("m1");
  api_.Reset(kCreate);
  api_.Reply(kCreate, no_target);
  id = service.UploadMedia(ctx_, "a.png", "image/png", ShareBytes("bytes"));
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "CreateMediaUpload(a.png): empty upload target");
  EXPECT_FALSE(cache_->get("m1"));
}

}  // namespace
}  // namespace zeru
