#pragma once

// Upload and download targets handed out by the media service: one plain HTTP request to a
// server-chosen address, with a server-chosen method and header fields. These rules turn a
// target into the request to send and refuse the parts of a target that could change what the
// request does beyond its own transfer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "media/v1/media_types.pb.h"

namespace rules::media {

inline constexpr base::ErrorKind kUnusableTarget{"unusable transfer target"};

// Which schemes a transfer address may use: https, and plain http only where the caller talks
// to the local environment or a loopback test server.
enum class UrlPolicy { kHttpsOnly, kAllowPlainHttp };

// Checks a transfer address: an https (or allowed http) URL with a host, without spaces or
// control characters. Errors never repeat the address, which may carry a signature.
base::Result<void> CheckTransferUrl(std::string_view url, UrlPolicy policy);

// The transport's own header fields, which a target never sets: Content-Length,
// Transfer-Encoding, Host, Connection, Expect and Upgrade (any letter case).
bool IsTransportHeader(std::string_view name);

// One HTTP request to send.
struct HttpRequestPlan {
  std::string method;
  std::string url;
  // Header fields in the order to set them (target fields sorted by name).
  std::vector<std::pair<std::string, std::string>> headers;
  // The Content-Length of an upload's body; none for a download.
  std::optional<std::int64_t> content_length;
};

// The upload of `size_bytes` bytes of type `mime_type` to `target`: its method (PUT when
// empty), its header fields, and a Content-Type: the target's own when it names one, else
// `mime_type`. Fails for an unusable address, a method that is not an HTTP token, or a header
// field with a bad name, CR, LF or another control character in its value, or a name given
// twice; transport header fields of the target are left out.
base::Result<HttpRequestPlan> PlanUpload(const ::media::v1::UploadTarget& target,
                                         std::string_view mime_type, std::int64_t size_bytes,
                                         UrlPolicy policy);

// How a client fetches a download target.
enum class DownloadStyle {
  kTargetRequest,  // the target's method (GET when empty) and header fields: the agent and the
                   // `direri` commands
  kPlainGet,       // a plain GET of the address alone: the desktop app and the add-on host
};
base::Result<HttpRequestPlan> PlanDownload(const ::media::v1::DownloadTarget& target,
                                           DownloadStyle style, UrlPolicy policy);

// Whether an upload answer means the bytes are stored: any 2xx status.
bool IsUploadStored(int http_status);

// Which statuses a download takes: the agent only 200, the desktop app and the `direri`
// commands any 2xx.
enum class DownloadClient { kAgent, kAppOrCommands };
bool IsDownloadAccepted(int http_status, DownloadClient client);

}  // namespace rules::media
