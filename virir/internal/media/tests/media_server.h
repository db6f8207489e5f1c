#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "media/v1/media_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_http_server.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace media::testing {

inline constexpr std::string_view kDownloadPath = "/media.v1.MediaAPI/GetMediaDownload";

// The media service's server side: the fake API hands out download targets on the HTTP fake for
// the ids served; other ids are NOT_FOUND. The client is the real one, without a byte cache.
class MediaServer {
 public:
  MediaServer() {
    api_.Handle(kDownloadPath, [this](const google::protobuf::Message& request,
                                      google::protobuf::Message& response) {
      const auto& id = static_cast<const media::v1::GetMediaDownloadRequest&>(request).media_id();
      std::lock_guard lock(mu_);
      if (!served_.contains(id)) return grpc::Status(grpc::StatusCode::NOT_FOUND, "no media");
      static_cast<media::v1::GetMediaDownloadResponse&>(response)
          .mutable_download_target()
          ->set_download_url(http_.Url("/download/" + id));
      return grpc::Status::OK;
    });
  }

  void Serve(const std::string& id, std::string body, std::string content_type) {
    http_.Serve("/download/" + id, std::move(body), std::move(content_type));
    std::lock_guard lock(mu_);
    served_.insert(id);
  }

  std::size_t DownloadCalls() const { return api_.CallsTo(kDownloadPath).size(); }

  zeru::MediaService& Service() { return service_; }

 private:
  testkit::FakeApiServer api_;
  testkit::FakeHttpServer http_;
  std::mutex mu_;
  std::set<std::string> served_;
  zeru::MediaService service_{
      api_.Connect(),
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)),
      nullptr,
      {.urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp}};
};

}  // namespace media::testing
