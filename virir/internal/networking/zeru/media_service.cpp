#include "virir/internal/networking/zeru/media_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/posix/errno_error.h"
#include "base/posix/io.h"
#include "base/posix/unique_fd.h"
#include "base/text.h"
#include "media/v1/media_api.grpc.pb.h"
#include "media/v1/media_api.pb.h"
#include "platform/http/client.h"
#include "schemas/rules/media/downloads.h"
#include "schemas/rules/media/uploads.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace {

using base::posix::ErrnoError;
using base::posix::UniqueFd;
using base::posix::WriteAll;

// How much of a refused upload's answer goes into the error.
constexpr std::size_t kUploadErrorBodyBytes = 2048;

// Opens `path` for writing, created with permissions 0600 or truncated. A symbolic link, and
// anything that is not a regular file (a directory, a FIFO, a device), is refused.
base::Result<UniqueFd> OpenMediaFile(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!file.valid()) {
    const int error = errno;
    if (error == ELOOP) {
      return std::unexpected(
          base::Error(fmt::format("open {}: is a symbolic link", path.string())));
    }
    return std::unexpected(ErrnoError("open", path, error));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(ErrnoError("stat", path, errno));
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(base::Error(fmt::format("open {}: not a regular file", path.string())));
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

platform::http::Request ToRequest(rules::media::HttpRequestPlan plan,
                                  std::optional<std::string_view> body) {
  platform::http::Request request;
  request.method = std::move(plan.method);
  request.url = std::move(plan.url);
  request.headers = std::move(plan.headers);
  request.body = body;
  return request;
}

}  // namespace

MediaUpload::MediaUpload(std::string mediaID, std::string mimeType, MediaBytes data,
                         media::v1::UploadTarget target, rules::media::UrlPolicy urlPolicy,
                         base::Clock::TimePoint expires)
    : MediaID(std::move(mediaID)),
      MimeType(std::move(mimeType)),
      Expires(expires),
      data_(data ? std::move(data) : ShareBytes("")),
      target_(std::move(target)),
      url_policy_(urlPolicy) {}

base::Result<void> MediaUpload::Put(const base::Context& ctx) const {
  auto plan = rules::media::PlanUpload(target_, MimeType, static_cast<std::int64_t>(data_->size()),
                                       url_policy_);
  if (!plan) return std::unexpected(plan.error().Wrap("build upload request"));

  std::optional<int> status;
  std::string body;
  platform::http::ResponseHandler handler;
  handler.on_head = [&](const platform::http::ResponseHead& head) {
    status = head.status;
    return !rules::media::IsUploadStored(head.status);
  };
  handler.on_body = [&](std::string_view chunk) {
    body.append(chunk.substr(0, kUploadErrorBodyBytes - body.size()));
    return body.size() < kUploadErrorBodyBytes;
  };
  auto sent = platform::http::Send(ctx, ToRequest(std::move(*plan), *data_), handler);
  if (!status) {
    return std::unexpected(sent.error().Wrap(fmt::format("upload media {}", MediaID)));
  }
  // A body cut short still tells why the upload was refused.
  if (rules::media::IsUploadStored(*status)) return {};
  if (body.empty()) return base::Fail(fmt::format("upload media {}: HTTP {}", MediaID, *status));
  return base::Fail(fmt::format("upload media {}: HTTP {}: {}", MediaID, *status, body));
}

MediaService::MediaService(std::shared_ptr<grpc::ChannelInterface> channel,
                           std::shared_ptr<AccessToken> token,
                           std::shared_ptr<mediaByteCache> cache, Options options)
    : client_(services::MakeClient<media::v1::MediaAPI>(std::move(channel))),
      token_(std::move(token)),
      cache_(std::move(cache)),
      options_(options) {}

MediaService::MediaService(std::shared_ptr<grpc::ChannelInterface> channel,
                           std::shared_ptr<AccessToken> token,
                           std::shared_ptr<mediaByteCache> cache)
    : MediaService(std::move(channel), std::move(token), std::move(cache), Options()) {}

base::Result<std::string> MediaService::UploadMedia(const base::Context& ctx,
                                                    std::string_view filename,
                                                    std::string_view mimeType, MediaBytes data) {
  return UploadMediaWithPurpose(ctx, filename, mimeType, std::move(data),
                                media::v1::MEDIA_PURPOSE_SESSION_UPLOAD);
}

base::Result<std::string> MediaService::UploadMediaWithPurpose(const base::Context& ctx,
                                                               std::string_view filename,
                                                               std::string_view mimeType,
                                                               MediaBytes data,
                                                               media::v1::MediaPurpose purpose) {
  auto upload = CreateUpload(ctx, filename, mimeType, std::move(data), purpose, "");
  if (!upload) return std::unexpected(upload.error());
  if (auto put = upload->Put(ctx); !put) return std::unexpected(put.error());
  return upload->MediaID;
}

base::Result<MediaUpload> MediaService::CreateUpload(const base::Context& ctx,
                                                     std::string_view filename,
                                                     std::string_view mimeType, MediaBytes data,
                                                     media::v1::MediaPurpose purpose,
                                                     std::string_view historyID) {
  auto request =
      rules::media::AgentUploadRequest(filename, mimeType, data ? *data : "", purpose, historyID);
  if (!request) return std::unexpected(request.error());
  const base::Clock::TimePoint asked_at = ctx.clock().Now();

  auto response = Call<media::v1::CreateMediaUploadResponse>(client_, "CreateMediaUpload", *request,
                                                             ctx, *token_);
  if (!response) {
    return std::unexpected(
        response.error().Wrap(fmt::format("CreateMediaUpload({})", request->filename())));
  }
  auto created = rules::media::CheckCreatedUpload(*response, request->filename());
  if (!created) return std::unexpected(created.error());

  const std::string& media_id = created->media.media_id();
  if (cache_) cache_->put(media_id, ResolvedMedia{data, request->mime_type()});
  return MediaUpload(media_id, request->mime_type(), std::move(data), std::move(created->target),
                     options_.urlPolicy, asked_at + rules::media::kUploadTargetLifetime);
}

base::Result<void> MediaService::PutUpload(const base::Context& ctx, const MediaUpload& upload) {
  return upload.Put(ctx);
}

base::Result<void> MediaService::DeleteMedia(const base::Context& ctx, std::string_view mediaID) {
  media::v1::DeleteMediaRequest request;
  request.set_media_id(std::string(mediaID));
  auto response =
      Call<media::v1::DeleteMediaResponse>(client_, "DeleteMedia", request, ctx, *token_);
  if (!response) {
    return std::unexpected(response.error().Wrap(fmt::format("DeleteMedia({})", mediaID)));
  }
  return {};
}

base::Result<media::v1::Media> MediaService::GetMedia(const base::Context& ctx,
                                                      std::string_view mediaID) {
  media::v1::GetMediaRequest request;
  request.set_media_id(std::string(mediaID));
  auto response = Call<media::v1::GetMediaResponse>(client_, "GetMedia", request, ctx, *token_);
  if (!response) {
    return std::unexpected(response.error().Wrap(fmt::format("GetMedia({})", mediaID)));
  }
  return rules::media::CheckMediaReply(*response, mediaID);
}

base::Result<rules::media::HttpRequestPlan> MediaService::PlanDownload(const base::Context& ctx,
                                                                       std::string_view mediaID) {
  media::v1::GetMediaDownloadRequest request;
  request.set_media_id(std::string(mediaID));
  auto response =
      Call<media::v1::GetMediaDownloadResponse>(client_, "GetMediaDownload", request, ctx, *token_);
  if (!response) {
    return std::unexpected(response.error().Wrap(fmt::format("GetMediaDownload({})", mediaID)));
  }
  auto target = rules::media::CheckDownloadReply(*response, mediaID);
  if (!target) return std::unexpected(target.error());
  auto plan = rules::media::PlanDownload(*target, rules::media::DownloadStyle::kTargetRequest,
                                         options_.urlPolicy);
  if (!plan) return std::unexpected(plan.error().Wrap("build download request"));
  return plan;
}

base::Result<ResolvedMedia> MediaService::ResolveMedia(const base::Context& ctx,
                                                       std::string_view mediaID) {
  if (cache_) {
    if (auto cached = cache_->get(mediaID)) return std::move(*cached);
  }
  auto plan = PlanDownload(ctx, mediaID);
  if (!plan) return std::unexpected(plan.error());

  const std::int64_t cap = options_.maxResolveBytes;
  std::optional<int> status;
  std::optional<std::string> content_type;
  std::string bytes;
  bool too_large = false;
  platform::http::ResponseHandler handler;
  handler.on_head = [&](const platform::http::ResponseHead& head) {
    status = head.status;
    content_type = head.Header(platform::http::header::kContentType);
    return rules::media::IsDownloadAccepted(head.status, rules::media::DownloadClient::kAgent);
  };
  handler.on_body = [&](std::string_view chunk) {
    if (static_cast<std::int64_t>(bytes.size() + chunk.size()) > cap) {
      too_large = true;
      return false;
    }
    bytes.append(chunk);
    return true;
  };
  auto sent = platform::http::Send(ctx, ToRequest(std::move(*plan), std::nullopt), handler);
  if (!status) {
    return std::unexpected(sent.error().Wrap(fmt::format("download media {}", mediaID)));
  }
  if (!rules::media::IsDownloadAccepted(*status, rules::media::DownloadClient::kAgent)) {
    return base::Fail(fmt::format("download media {}: HTTP {}", mediaID, *status));
  }
  if (!sent) {
    return std::unexpected(sent.error().Wrap(fmt::format("read media {} body", mediaID)));
  }
  if (too_large) {
    return base::Fail(fmt::format("download media {} exceeds {} bytes", mediaID, cap));
  }

  ResolvedMedia media{ShareBytes(std::move(bytes)), content_type && !content_type->empty()
                                                        ? *content_type
                                                        : "application/octet-stream"};
  if (cache_) cache_->put(std::string(mediaID), media);
  return media;
}

base::Result<std::string> MediaService::ResolveMediaToFile(const base::Context& ctx,
                                                           std::string_view mediaID,
                                                           const std::filesystem::path& path,
                                                           std::int64_t limit) {
  if (cache_) {
    if (auto cached = cache_->get(mediaID)) {
      const std::string_view bytes = *cached->Data;
      if (limit > 0 && static_cast<std::int64_t>(bytes.size()) > limit) {
        return base::Fail(fmt::format("media {} exceeds {} bytes", mediaID, limit));
      }
      auto file = OpenMediaFile(path);
      if (!file) return std::unexpected(file.error().Wrap("write media file"));
      if (const int error = WriteAll(file->get(), bytes); error != 0) {
        return std::unexpected(ErrnoError("write", path, error).Wrap("write media file"));
      }
      if (const int error = file->Close(); error != 0) {
        return std::unexpected(ErrnoError("close", path, error).Wrap("write media file"));
      }
      return cached->MimeType;
    }
  }

  auto plan = PlanDownload(ctx, mediaID);
  if (!plan) return std::unexpected(plan.error());

  std::optional<int> status;
  std::string content_type;
  UniqueFd file;
  std::optional<base::Error> copy_error;
  std::int64_t copied = 0;
  bool exceeded = false;
  platform::http::ResponseHandler handler;
  handler.on_head = [&](const platform::http::ResponseHead& head) {
    status = head.status;
    content_type = head.Header(platform::http::header::kContentType).value_or("");
    if (!rules::media::IsDownloadAccepted(head.status, rules::media::DownloadClient::kAgent)) {
      return false;
    }
    auto opened = OpenMediaFile(path);
    if (!opened) {
      copy_error = opened.error().Wrap("create media file");
      return false;
    }
    file = std::move(*opened);
    return true;
  };
  handler.on_body = [&](std::string_view chunk) {
    if (limit > 0 && copied + static_cast<std::int64_t>(chunk.size()) > limit) {
      exceeded = true;
      return false;
    }
    if (const int error = WriteAll(file.get(), chunk); error != 0) {
      copy_error = ErrnoError("write", path, error).Wrap("write media file");
      return false;
    }
    copied += static_cast<std::int64_t>(chunk.size());
    return true;
  };
  auto sent = platform::http::Send(ctx, ToRequest(std::move(*plan), std::nullopt), handler);
  if (!status) {
    return std::unexpected(sent.error().Wrap(fmt::format("download media {}", mediaID)));
  }
  if (!rules::media::IsDownloadAccepted(*status, rules::media::DownloadClient::kAgent)) {
    return base::Fail(fmt::format("download media {}: HTTP {}", mediaID, *status));
  }
  if (!file.valid()) return std::unexpected(*copy_error);

  auto discard = [&](base::Error error) -> base::Result<std::string> {
    ::unlink(path.c_str());
    return std::unexpected(std::move(error));
  };
  if (!copy_error && !sent) copy_error = sent.error().Wrap("write media file");
  if (copy_error) {
    file.Reset();
    return discard(*copy_error);
  }
  if (const int error = file.Close(); error != 0) {
    return discard(ErrnoError("close", path, error).Wrap("close media file"));
  }
  if (exceeded) {
    return discard(base::Error(fmt::format("download media {} exceeds {} bytes", mediaID, limit)));
  }
  return content_type;
}

}  // namespace zeru
