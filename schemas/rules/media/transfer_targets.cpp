#include "schemas/rules/media/transfer_targets.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "base/go_format.h"
#include "base/text.h"

namespace rules::media {
namespace {

// An HTTP token (RFC 9110): one or more of the visible characters other than separators.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  for (char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum && kSpecials.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A header field value: no control characters but horizontal tab (so never CR, LF or NUL).
bool IsFieldValue(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

base::Result<std::string> Method(std::string_view method, std::string_view fallback) {
  if (method.empty()) return std::string(fallback);
  if (!IsToken(method)) {
    return base::Fail(kUnusableTarget, "the server's transfer method is not an HTTP method");
  }
  return std::string(method);
}

// The target's header fields to send, sorted by name, without transport fields.
base::Result<std::vector<std::pair<std::string, std::string>>> TargetHeaders(
    const google::protobuf::Map<std::string, std::string>& fields) {
  std::map<std::string, std::pair<std::string, std::string>> by_lower_name;
  for (const auto& [name, value] : fields) {
    if (!IsToken(name)) {
      return base::Fail(
          kUnusableTarget,
          fmt::format("the server's transfer header {} is not a header name", base::Quote(name)));
    }
    if (!IsFieldValue(value)) {
      return base::Fail(kUnusableTarget,
                        fmt::format("the server's transfer header {} holds a line break or a "
                                    "control character",
                                    name));
    }
    if (IsTransportHeader(name)) continue;
    if (!by_lower_name.emplace(base::AsciiLower(name), std::make_pair(name, value)).second) {
      return base::Fail(kUnusableTarget,
                        fmt::format("the server gave the transfer header {} twice", name));
    }
  }
  std::vector<std::pair<std::string, std::string>> headers;
  for (auto& [lower, field] : by_lower_name) headers.push_back(std::move(field));
  return headers;
}

}  // namespace

base::Result<void> CheckTransferUrl(std::string_view url, UrlPolicy policy) {
  if (url.empty()) return base::Fail(kUnusableTarget, "the server gave no transfer address");
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) {
      return base::Fail(kUnusableTarget,
                        "the server's transfer address holds a space or a control character");
    }
  }
  const auto colon = url.find(':');
  const std::string_view scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
  const bool https = base::EqualsIgnoringAsciiCase(scheme, "https");
  const bool http = base::EqualsIgnoringAsciiCase(scheme, "http");
  if (!https && !(http && policy == UrlPolicy::kAllowPlainHttp)) {
    return base::Fail(kUnusableTarget, "the server's transfer address is not an https address");
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) {
    return base::Fail(kUnusableTarget, "the server's transfer address names no host");
  }
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty() || host == "[]") {
    return base::Fail(kUnusableTarget, "the server's transfer address names no host");
  }
  return {};
}

bool IsTransportHeader(std::string_view name) {
  for (std::string_view transport :
       {"Content-Length", "Transfer-Encoding", "Host", "Connection", "Expect", "Upgrade"}) {
    if (base::EqualsIgnoringAsciiCase(name, transport)) return true;
  }
  return false;
}

base::Result<HttpRequestPlan> PlanUpload(const ::media::v1::UploadTarget& target,
                                         std::string_view mime_type, std::int64_t size_bytes,
                                         UrlPolicy policy) {
  if (auto url = CheckTransferUrl(target.upload_url(), policy); !url) {
    return std::unexpected(url.error());
  }
  auto method = Method(target.method(), "PUT");
  if (!method) return std::unexpected(method.error());
  auto headers = TargetHeaders(target.headers());
  if (!headers) return std::unexpected(headers.error());
  if (!IsFieldValue(mime_type)) {
    return base::Fail(kUnusableTarget, "a MIME type holds a line break or a control character");
  }

  HttpRequestPlan plan;
  plan.method = std::move(*method);
  plan.url = target.upload_url();
  plan.headers = std::move(*headers);
  const bool names_type = std::any_of(plan.headers.begin(), plan.headers.end(), [](const auto& h) {
    return base::EqualsIgnoringAsciiCase(h.first, "Content-Type");
  });
  if (!names_type && !mime_type.empty()) {
    plan.headers.emplace_back("Content-Type", std::string(mime_type));
  }
  plan.content_length = size_bytes;
  return plan;
}

base::Result<HttpRequestPlan> PlanDownload(const ::media::v1::DownloadTarget& target,
                                           DownloadStyle style, UrlPolicy policy) {
  if (auto url = CheckTransferUrl(target.download_url(), policy); !url) {
    return std::unexpected(url.error());
  }
  HttpRequestPlan plan;
  plan.url = target.download_url();
  if (style == DownloadStyle::kPlainGet) {
    plan.method = "GET";
    return plan;
  }
  auto method = Method(target.method(), "GET");
  if (!method) return std::unexpected(method.error());
  auto headers = TargetHeaders(target.headers());
  if (!headers) return std::unexpected(headers.error());
  plan.method = std::move(*method);
  plan.headers = std::move(*headers);
  return plan;
}

bool IsUploadStored(int http_status) { return http_status >= 200 && http_status <= 299; }

bool IsDownloadAccepted(int http_status, DownloadClient client) {
  if (client == DownloadClient::kAgent) return http_status == 200;
  return http_status >= 200 && http_status <= 299;
}

}  // namespace rules::media
