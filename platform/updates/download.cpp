#include "platform/updates/download.h"

#include <unistd.h>

#include <fmt/format.h>

#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "base/posix/io.h"
#include "platform/http/client.h"
#include "platform/http/fetch.h"

namespace platform::updates {

base::Result<std::vector<FeedItem>> FetchFeed(const base::Context& ctx, const std::string& url) {
  if (!IsAllowedAddress(url)) return base::Fail("update feed: address is not https");
  http::Request request{.url = url, .headers = {{"Accept", "application/json"}}};
  auto response = http::Fetch(ctx, request, kMaxFeedBytes);
  if (!response) return std::unexpected(response.error().Wrap("update feed"));
  if (response->head.status != 200) {
    return base::Fail(fmt::format("update feed: HTTP status {}", response->head.status));
  }
  if (response->cut) return base::Fail(kBadFeed, "update feed: larger than 1 MiB");
  return ParseFeed(response->body);
}

base::Result<DownloadedArchive> DownloadArchive(const base::Context& ctx, const FeedItem& item,
                                                const std::filesystem::path& folder,
                                                const std::function<void(std::uint64_t)>& on_length,
                                                const std::function<void(std::uint64_t)>& on_data) {
  if (!IsAllowedAddress(item.url)) return base::Fail("update download: address is not https");
  auto file = base::posix::CreateUniqueFile(folder, "update-", ".archive", 0600);
  if (!file) return std::unexpected(file.error().Wrap("update download"));
  auto fail = [&](base::Error error) -> base::Result<DownloadedArchive> {
    ::unlink(file->path.c_str());
    return std::unexpected(std::move(error));
  };

  Sha256 hash;
  std::uint64_t received = 0;
  std::optional<base::Error> problem;
  http::ResponseHandler handler{
      .on_head =
          [&](const http::ResponseHead& head) {
            if (head.status != 200) {
              problem = base::Error(fmt::format("update download: HTTP status {}", head.status));
              return false;
            }
            if (on_length) on_length(item.size);
            return true;
          },
      .on_body =
          [&](std::string_view chunk) {
            if (chunk.size() > item.size - received) {
              problem = base::Error("update download: larger than announced");
              return false;
            }
            if (const int error = base::posix::WriteAll(file->fd.get(), chunk); error != 0) {
              problem = base::posix::ErrnoError("write", file->path, error).Wrap("update download");
              return false;
            }
            hash.Update(chunk);
            received += chunk.size();
            if (on_data) on_data(chunk.size());
            return true;
          },
  };
  auto sent = http::Send(ctx, http::Request{.url = item.url}, handler);
  if (problem) return fail(*problem);
  if (!sent) return fail(sent.error().Wrap("update download"));
  if (received != item.size) return fail(base::Error("update download: shorter than announced"));
  if (::fsync(file->fd.get()) != 0 || file->fd.Close() != 0) {
    return fail(base::posix::ErrnoError("write", file->path, errno).Wrap("update download"));
  }
  return DownloadedArchive{.path = file->path, .digest = hash.Finish()};
}

}  // namespace platform::updates
