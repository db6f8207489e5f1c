#include "platform/http/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/http/tests/raw_server.h"
#include "testkit/fake_http_server.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using test_support::RawServer;

struct Collected {
  std::string body;
  int chunks = 0;
};

ResponseHandler Collect(Collected& into) {
  return {nullptr, [&into](std::string_view chunk) {
            into.body.append(chunk);
            ++into.chunks;
            return true;
          }};
}

TEST(HttpClient, DownloadsAndUploads) {
  testkit::FakeHttpServer server;
  server.Serve("/d", "downloaded bytes", "image/png");
  server.Serve("/missing-type", "x", "", 404);
  server.ExpectUpload("/u", "POST", {{"Content-Type", "text/plain"}, {"X-Meta", "a b"}});

  Collected got;
  auto head = Send(base::Context(), {.url = server.Url("/d")}, Collect(got));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->Header("content-type"), "image/png");
  EXPECT_EQ(head->Header("X-Nothing"), std::nullopt);
  EXPECT_EQ(got.body, "downloaded bytes");

  // Any status is a completed transfer.
  Collected missing;
  head = Send(base::Context(), {.url = server.Url("/missing-type")}, Collect(missing));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(missing.body, "x");

  const std::string body(3 << 20, 'b');  // large enough that a 100-continue wait would show
  Request upload{.method = "POST",
                 .url = server.Url("/u"),
                 .headers = {{"Content-Type", "text/plain"}, {"X-Meta", "a b"}},
                 .body = body};
  head = Send(base::Context(), upload, {});
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].body.size(), body.size());
  EXPECT_EQ(requests[2].headers.find("content-length")->second, std::to_string(body.size()));
  EXPECT_EQ(requests[2].headers.count("expect"), 0u);
}

TEST(HttpClient, SendsHeadersInOrderAndFollowsNoRedirect) {
  RawServer server(
      "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nX-Folded: one\r\n two\r\n"
      "Content-Length: 0\r\n\r\n");
  Request request{.method = "PUT",
                  .url = server.Url("/first"),
                  .headers = {{"X-B", "2"}, {"X-A", "1"}, {"X-Empty", ""}},
                  .body = "abc"};
  auto head = Send(base::Context(), request, {});
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 302);
  EXPECT_EQ(head->Header("Location"), "/elsewhere");
  EXPECT_EQ(head->Header("x-folded"), "one two");

  const std::string received = server.Received();
  EXPECT_TRUE(received.starts_with("PUT /first HTTP/1.1\r\n")) << received;
  EXPECT_EQ(received.find("/elsewhere"), std::string::npos);
  const auto b = received.find("X-B: 2\r\n");
  const auto a = received.find("X-A: 1\r\n");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(b, a);
  EXPECT_NE(received.find("X-Empty:"), std::string::npos);
  EXPECT_NE(received.find("Content-Length: 3\r\n"), std::string::npos);
}

TEST(HttpClient, HandlerStopsTheTransfer) {
  testkit::FakeHttpServer server;
  const std::string big(8 << 20, 'z');
  server.Serve("/big", big, "application/octet-stream");

  std::size_t read = 0;
  auto head =
      Send(base::Context(), {.url = server.Url("/big")}, {nullptr, [&](std::string_view chunk) {
                                                            read += chunk.size();
                                                            return false;
                                                          }});
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, big.size());

  bool body_seen = false;
  head = Send(base::Context(), {.url = server.Url("/big")},
              {[](const ResponseHead& h) { return h.status != 200; },
               [&](std::string_view) { return body_seen = true; }});
  ASSERT_TRUE(head);
  EXPECT_FALSE(body_seen);
}

TEST(HttpClient, RefusesBadRequestsBeforeSending) {
  testkit::FakeHttpServer server;
  const Request bad[] = {
      {.url = server.Url("/x"), .headers = {{"X-Inject", "a\r\nHost: evil"}}},
      {.url = server.Url("/x"), .headers = {{"Bad Name", "v"}}},
      {.url = server.Url("/x"), .headers = {{"content-length", "5"}}},
      {.url = server.Url("/x"), .headers = {{"Transfer-Encoding", "chunked"}}},
      {.method = "GE T", .url = server.Url("/x")},
  };
  for (const Request& request : bad) {
    auto head = Send(base::Context(), request, {});
    ASSERT_FALSE(head);
    EXPECT_TRUE(head.error().Is(kBadRequest)) << head.error().message();
    EXPECT_EQ(head.error().message().find("evil"), std::string::npos);
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpClient, FailuresNeverRepeatTheAddress) {
  const std::string secret = "X-Amz-Signature=s3cr3t";
  const std::string urls[] = {
      "file:///etc/passwd?" + secret,
      "ftp://127.0.0.1/file?" + secret,
      "http://127.0.0.1:1/closed?" + secret,
      "http://exa mple/?" + secret,
  };
  for (const std::string& url : urls) {
    auto head = Send(base::Context(), {.url = url}, {});
    ASSERT_FALSE(head) << url;
    EXPECT_TRUE(head.error().Is(kTransferFailed)) << head.error().message();
    EXPECT_EQ(head.error().message().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(head.error().message().find("127.0.0.1"), std::string::npos);
  }
}

TEST(HttpClient, ContextEndsTheTransfer) {
  RawServer silent("");
  // Thirty seconds on a clock that runs a thousand times faster.
  const base::Context fast(std::make_shared<base::ScaledClock>(1000.0));
  auto head = Send(fast.WithTimeout(30s), {.url = silent.Url("/slow")}, {});
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().Is(base::kDeadlineExceeded)) << head.error().message();
  EXPECT_EQ(head.error().message(), "context deadline exceeded");

  auto [ctx, cancel] = base::Context().WithCancel();
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  head = Send(ctx, {.url = silent.Url("/slow")}, {});
  canceller.join();
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().Is(base::kCanceled)) << head.error().message();

  // An ended context sends nothing.
  head = Send(ctx, {.url = silent.Url("/never")}, {});
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().Is(base::kCanceled));
}

TEST(HttpClient, OversizedHeaderFieldsEndTheTransfer) {
  RawServer server("HTTP/1.1 200 OK\r\nX-Big: " + std::string(300 << 10, 'h') +
                   "\r\nContent-Length: 0\r\n\r\n");
  auto head = Send(base::Context(), {.url = server.Url("/")}, {});
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().Is(kTransferFailed)) << head.error().message();
}

}  // namespace
}  // namespace platform::http
