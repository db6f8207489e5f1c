#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "media/v1/media_types.pb.h"
#include "schemas/rules/media/transfer_targets.h"
#include "schemas/services/client.h"
#include "virir/internal/networking/zeru/access_token.h"
#include "virir/internal/networking/zeru/media_byte_cache.h"

namespace zeru {

// A created media item whose bytes are still to be sent to its upload target.
class MediaUpload {
 public:
  MediaUpload(std::string mediaID, std::string mimeType, MediaBytes data,
              media::v1::UploadTarget target, rules::media::UrlPolicy urlPolicy,
              base::Clock::TimePoint expires);

  std::string MediaID;
  std::string MimeType;  // the content type the item was created with
  // When the upload target is taken to expire: 15 minutes after the time noted just before
  // the create call, on the clock of the context it was created under.
  base::Clock::TimePoint Expires;

  // Sends the bytes to the target in one request: the target's method (PUT when empty) and
  // header fields, a Content-Type (the target's own, else MimeType) and the length. Any 2xx
  // answer is success; else "upload media %s: HTTP %d: %s" with up to 2,048 bytes of the
  // answer's body, or "upload media %s: HTTP %d" without one. A target refused by the transfer
  // rules gives "build upload request: %w" and sends nothing; a failed transfer "upload media
  // %s: %w". The context bounds the transfer.
  base::Result<void> Put(const base::Context& ctx) const;

  const MediaBytes& data() const { return data_; }
  const media::v1::UploadTarget& target() const { return target_; }

 private:
  MediaBytes data_;
  media::v1::UploadTarget target_;
  rules::media::UrlPolicy url_policy_;
};

// What session media needs of the media client.
class sessionMediaStore {
 public:
  virtual ~sessionMediaStore() = default;
  virtual base::Result<MediaUpload> CreateUpload(const base::Context& ctx,
                                                 std::string_view filename,
                                                 std::string_view mimeType, MediaBytes data,
                                                 media::v1::MediaPurpose purpose,
                                                 std::string_view historyID) = 0;
  virtual base::Result<void> DeleteMedia(const base::Context& ctx, std::string_view mediaID) = 0;
  virtual base::Result<void> PutUpload(const base::Context& ctx, const MediaUpload& upload) = 0;
};

// The agent's client of the media service: uploads (create, then one HTTP request with the
// bytes), downloads into memory or into a file, and the media records, with recently used bytes
// kept in a byte cache shared by the process. Transfer targets come from the server and are
// checked by the media transfer rules before any request: https only (plain http as well when
// the client talks to the local environment), no header field with a line break or a control
// character, never the transport's own fields. No error text repeats a target's address or
// header values. Safe to use from any thread.
class MediaService : public sessionMediaStore {
 public:
  struct Options {
    // Whether transfer targets may be plain http: only for the local environment and loopback
    // test servers.
    rules::media::UrlPolicy urlPolicy = rules::media::UrlPolicy::kHttpsOnly;
    // The most bytes ResolveMedia reads into memory (the byte cache's bound by default).
    std::int64_t maxResolveBytes = mediaByteCache::kDefaultMaxBytes;
  };

  // `cache` may be null: nothing is cached then.
  MediaService(std::shared_ptr<grpc::ChannelInterface> channel, std::shared_ptr<AccessToken> token,
               std::shared_ptr<mediaByteCache> cache, Options options);
  MediaService(std::shared_ptr<grpc::ChannelInterface> channel, std::shared_ptr<AccessToken> token,
               std::shared_ptr<mediaByteCache> cache);

  // UploadMediaWithPurpose with MEDIA_PURPOSE_SESSION_UPLOAD.
  base::Result<std::string> UploadMedia(const base::Context& ctx, std::string_view filename,
                                        std::string_view mimeType, MediaBytes data);
  // CreateUpload without a history, then MediaUpload::Put; the new media id.
  base::Result<std::string> UploadMediaWithPurpose(const base::Context& ctx,
                                                   std::string_view filename,
                                                   std::string_view mimeType, MediaBytes data,
                                                   media::v1::MediaPurpose purpose);

  // Creates the item ("generated-image" and "application/octet-stream" stand in for an empty
  // file name and type; no bytes: "cannot upload empty media") and puts the bytes into the byte
  // cache under the new id, so that this process resolves it at once. "CreateMediaUpload(%s):
  // %w" for a failed call, "CreateMediaUpload(%s): empty media_id" / "... empty upload target"
  // for an unusable answer.
  base::Result<MediaUpload> CreateUpload(const base::Context& ctx, std::string_view filename,
                                         std::string_view mimeType, MediaBytes data,
                                         media::v1::MediaPurpose purpose,
                                         std::string_view historyID) override;
  // upload.Put(ctx).
  base::Result<void> PutUpload(const base::Context& ctx, const MediaUpload& upload) override;
  // "DeleteMedia(%s): %w".
  base::Result<void> DeleteMedia(const base::Context& ctx, std::string_view mediaID) override;
  // "GetMedia(%s): %w", "GetMedia(%s): empty media".
  base::Result<media::v1::Media> GetMedia(const base::Context& ctx, std::string_view mediaID);

  // The item's bytes and type, from the byte cache or downloaded (and then cached). Only
  // status 200 is taken ("download media %s: HTTP %d"); a missing Content-Type reads as
  // "application/octet-stream". More than Options::maxResolveBytes bytes: "download media %s
  // exceeds %d bytes", read no further.
  base::Result<ResolvedMedia> ResolveMedia(const base::Context& ctx, std::string_view mediaID);

  // Writes the item's bytes to `path` (created with permissions 0600, or truncated) and
  // returns the answer's Content-Type as it came (possibly empty; the cached type on a cache
  // hit). A positive `limit` bounds the size: a larger cached item fails with "media %s exceeds
  // %d bytes", a larger download with "download media %s exceeds %d bytes" after reading one
  // byte more than the limit. The path must not be a symbolic link and must be a regular file
  // when it exists ("create media file: %w"). A download that fails after the file was opened
  // leaves no file. Downloaded bytes are not cached.
  base::Result<std::string> ResolveMediaToFile(const base::Context& ctx, std::string_view mediaID,
                                               const std::filesystem::path& path,
                                               std::int64_t limit);

 private:
  // The download target of `mediaID` as a request plan.
  base::Result<rules::media::HttpRequestPlan> PlanDownload(const base::Context& ctx,
                                                           std::string_view mediaID);

  services::Client client_;
  std::shared_ptr<AccessToken> token_;
  std::shared_ptr<mediaByteCache> cache_;
  Options options_;
};

}  // namespace zeru
