#include "schemas/rules/media/transfer_targets.h"

#include <gtest/gtest.h>

#include <string>

namespace rules::media {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(TransferTargets, AcceptsOnlyHttpsAddressesWithAHost) {
  struct Case {
    const char* url;
    bool https_only;
    bool with_plain_http;
  };
  const Case cases[] = {
      {"https://uploads.example.com/b/k?X-Sig=abc", true, true},
      {"HTTPS://uploads.example.com", true, true},
      {"https://[::1]:8443/x", true, true},
      {"https://user@host.example/x", true, true},
      {"http://127.0.0.1:6000/media/1", false, true},
      {"", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://host/x", false, false},
      {"direri-img://x", false, false},
      {"https:/host/x", false, false},
      {"https://", false, false},
      {"https://:443/x", false, false},
      {"https://user@/x", false, false},
      {"https://host/a b", false, false},
      {"https://host/x\r\nHost: evil", false, false},
      {"//host/x", false, false},
      {"uploads.example.com/x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTransferUrl(c.url, UrlPolicy::kHttpsOnly).has_value(), c.https_only) << c.url;
    EXPECT_EQ(CheckTransferUrl(c.url, UrlPolicy::kAllowPlainHttp).has_value(), c.with_plain_http)
        << c.url;
  }
  // The address, which may carry a signature, never reaches the error text.
  auto refused = CheckTransferUrl("file:///secret-signature", UrlPolicy::kHttpsOnly);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().find("secret"), std::string::npos);
  EXPECT_TRUE(refused.error().Is(kUnusableTarget));
}

::media::v1::UploadTarget Upload(std::string method = "") {
  ::media::v1::UploadTarget target;
  target.set_upload_url("https://uploads.example.com/k");
  target.set_method(method);
  return target;
}

TEST(TransferTargets, UploadsWithTheTargetsMethodHeadersAndLength) {
  auto plain = PlanUpload(Upload(), "image/png", 1234, UrlPolicy::kHttpsOnly);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->method, "PUT");
  EXPECT_EQ(plain->url, "https://uploads.example.com/k");
  EXPECT_EQ(plain->headers, (Headers{{"Content-Type", "image/png"}}));
  EXPECT_EQ(plain->content_length, 1234);

  auto target = Upload("POST");
  (*target.mutable_headers())["x-amz-acl"] = "private";
  (*target.mutable_headers())["content-type"] = "application/octet-stream";
  (*target.mutable_headers())["Content-Length"] = "1";
  (*target.mutable_headers())["host"] = "elsewhere.example";
  (*target.mutable_headers())["Transfer-Encoding"] = "chunked";
  (*target.mutable_headers())["CONNECTION"] = "close";
  (*target.mutable_headers())["Expect"] = "100-continue";
  (*target.mutable_headers())["upgrade"] = "h2c";
  auto posted = PlanUpload(target, "image/png", 10, UrlPolicy::kHttpsOnly);
  ASSERT_TRUE(posted) << posted.error().message();
  EXPECT_EQ(posted->method, "POST");
  // The target's Content-Type stands in for the item's type; transport fields are not taken.
  EXPECT_EQ(posted->headers,
            (Headers{{"content-type", "application/octet-stream"}, {"x-amz-acl", "private"}}));
  EXPECT_EQ(posted->content_length, 10);
}

TEST(TransferTargets, RefusesTargetsThatCouldChangeTheRequest) {
  const std::pair<std::string, std::string> bad_headers[] = {
      {"X-Meta", "a\r\nHost: evil"},
      {"X-Meta", "line\nbreak"},
      {"X-Meta", std::string("nul\0", 4)},
      {"X-Meta", "bell\x07"},
      {"Bad Name", "secret-1"},
      {"Bad:Name", "secret-2"},
      {"", "secret-3"},
      {"X\r\nInjected", "secret-4"},
  };
  for (const auto& [name, value] : bad_headers) {
    auto target = Upload();
    (*target.mutable_headers())[name] = value;
    auto plan = PlanUpload(target, "image/png", 1, UrlPolicy::kHttpsOnly);
    ASSERT_FALSE(plan) << name;
    EXPECT_TRUE(plan.error().Is(kUnusableTarget));
    // Values may carry credentials: they never reach the error text.
    if (!value.empty()) {
      EXPECT_EQ(plan.error().message().find(value), std::string::npos);
    }
  }
  auto twice = Upload();
  (*twice.mutable_headers())["X-Meta"] = "a";
  (*twice.mutable_headers())["x-meta"] = "b";
  EXPECT_FALSE(PlanUpload(twice, "image/png", 1, UrlPolicy::kHttpsOnly));
  EXPECT_FALSE(PlanUpload(Upload("PUT /other HTTP/1.1"), "image/png", 1, UrlPolicy::kHttpsOnly));
  EXPECT_FALSE(PlanUpload(Upload(), "image/png\r\nX: y", 1, UrlPolicy::kHttpsOnly));
  // A tab inside a value is allowed.
  auto tab = Upload();
  (*tab.mutable_headers())["X-Meta"] = "a\tb";
  EXPECT_TRUE(PlanUpload(tab, "image/png", 1, UrlPolicy::kHttpsOnly));
}

TEST(TransferTargets, DownloadsWithTheTargetOrAsAPlainGet) {
  ::media::v1::DownloadTarget target;
  target.set_download_url("https://cdn.example.com/m/1");
  target.set_expires_in_seconds(-5);
  (*target.mutable_headers())["Authorization"] = "Bearer x";
  auto with_target = PlanDownload(target, DownloadStyle::kTargetRequest, UrlPolicy::kHttpsOnly);
  ASSERT_TRUE(with_target);
  EXPECT_EQ(with_target->method, "GET");
  EXPECT_EQ(with_target->headers, (Headers{{"Authorization", "Bearer x"}}));
  EXPECT_FALSE(with_target->content_length);

  target.set_method("HEAD");
  (*target.mutable_headers())["X-Bad"] = "a\nb";
  // A plain GET takes neither the method nor the header fields, so bad ones do not matter.
  auto plain = PlanDownload(target, DownloadStyle::kPlainGet, UrlPolicy::kHttpsOnly);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->method, "GET");
  EXPECT_TRUE(plain->headers.empty());
  EXPECT_FALSE(PlanDownload(target, DownloadStyle::kTargetRequest, UrlPolicy::kHttpsOnly));

  target.set_download_url("");
  EXPECT_FALSE(PlanDownload(target, DownloadStyle::kPlainGet, UrlPolicy::kHttpsOnly));
}

TEST(TransferTargets, StatusesThatCountAsDone) {
  EXPECT_TRUE(IsUploadStored(200));
  EXPECT_TRUE(IsUploadStored(204));
  EXPECT_TRUE(IsUploadStored(299));
  EXPECT_FALSE(IsUploadStored(199));
  EXPECT_FALSE(IsUploadStored(300));
  EXPECT_FALSE(IsUploadStored(304));
  EXPECT_TRUE(IsDownloadAccepted(200, DownloadClient::kAgent));
  EXPECT_FALSE(IsDownloadAccepted(203, DownloadClient::kAgent));
  EXPECT_TRUE(IsDownloadAccepted(203, DownloadClient::kAppOrCommands));
  EXPECT_FALSE(IsDownloadAccepted(304, DownloadClient::kAppOrCommands));
  EXPECT_FALSE(IsDownloadAccepted(404, DownloadClient::kAppOrCommands));
}

}  // namespace
}  // namespace rules::media
