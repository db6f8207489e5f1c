#include "platform/http/stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/http/tests/raw_server.h"
#include "testkit/fake_http_server.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using test_support::RawServer;

// Reads the whole body in small pieces.
base::Result<std::string> ReadAll(ResponseStream& stream, std::size_t piece = 1000) {
  std::string body;
  std::string buffer(piece, '\0');
  for (;;) {
    auto n = stream.Read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return body;
    body.append(buffer.data(), *n);
  }
}

TEST(HttpStream, PullsTheBodyInPieces) {
  testkit::FakeHttpServer server;
  std::string big;
  for (int i = 0; big.size() < (3 << 20); ++i) big += std::to_string(i) + ",";
  server.Serve("/big", big, "text/plain");
  server.ExpectUpload("/post", "POST", {{"X-Key", "v"}}, 201, "created");

  auto stream = Open(base::Context(), {.url = server.Url("/big")});
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*stream)->head().status, 200);
  EXPECT_EQ((*stream)->head().Header("content-type"), "text/plain");
  auto body = ReadAll(**stream, 777);
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, big);
  // At the end, every further read is the end again.
  char more[8];
  EXPECT_EQ((*stream)->Read(more).value_or(99), 0u);

  // The request's body is the stream's own: the caller's bytes may go once Open returns.
  auto payload = std::make_unique<std::string>("payload");
  Request post{.method = "POST",
               .url = server.Url("/post"),
               .headers = {{"X-Key", "v"}},
               .body = std::string_view(*payload)};
  stream = Open(base::Context(), post);
  payload.reset();
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*stream)->head().status, 201);
  EXPECT_EQ(ReadAll(**stream).value_or("?"), "created");
  EXPECT_EQ(server.Requests().back().body, "payload");
}

TEST(HttpStream, ReturnsTheHeadBeforeTheBodyAndFollowsNoRedirect) {
  // The head arrives, the body never does: Open returns with the head all the same.
  RawServer held(
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
      "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
      /*hold=*/true);
  auto stream = Open(base::Context(), {.url = held.Url("/events")});
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*stream)->head().Header("Content-Type"), "text/event-stream");
  char buffer[64];
  auto n = (*stream)->Read(buffer);
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_EQ(std::string_view(buffer, *n), "hello");

  RawServer redirect(
      "HTTP/1.1 307 Temporary Redirect\r\nLocation: /elsewhere\r\n"
      "Content-Length: 4\r\n\r\nmove");
  stream = Open(base::Context(), {.url = redirect.Url("/first")});
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*stream)->head().status, 307);
  EXPECT_EQ(ReadAll(**stream).value_or("?"), "move");
  EXPECT_EQ(redirect.Received().find("/elsewhere"), std::string::npos);
  stream->reset();
}

TEST(HttpStream, CloseAndTheContextEndABlockedRead) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n";
  RawServer held(head, /*hold=*/true);

  // Close from another thread.
  auto stream = Open(base::Context(), {.url = held.Url("/a")});
  ASSERT_TRUE(stream) << stream.error().message();
  char buffer[16];
  ASSERT_EQ((*stream)->Read(buffer).value_or(0), 3u);
  ResponseStream* raw = stream->get();
  std::thread closer([raw] {
    std::this_thread::sleep_for(50ms);
    raw->Close();
  });
  auto n = raw->Read(buffer);
  closer.join();
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().Is(kTransferFailed)) << n.error().message();
  raw->Close();  // again: nothing happens
  EXPECT_FALSE(raw->Read(buffer));

  // Cancelling the context given to Open, with a reason: the read returns the reason.
  static constexpr base::ErrorKind kIdle{"idle"};
  auto [ctx, cancel] = base::Context().WithCancelCause();
  stream = Open(ctx, {.url = held.Url("/b")});
  ASSERT_TRUE(stream) << stream.error().message();
  ASSERT_EQ((*stream)->Read(buffer).value_or(0), 3u);
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel(base::Error(kIdle, "no event for 2m0s"));
  });
  n = (*stream)->Read(buffer);
  canceller.join();
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().Is(kIdle)) << n.error().message();
  EXPECT_FALSE(Open(ctx, {.url = held.Url("/b2")}).error().Is(kTransferFailed));

  // Its deadline, on a clock twenty times faster (the head must still arrive before it).
  const base::Context fast(std::make_shared<base::ScaledClock>(20.0));
  stream = Open(fast.WithTimeout(30s), {.url = held.Url("/c")});
  ASSERT_TRUE(stream) << stream.error().message();
  std::string all;
  for (;;) {
    n = (*stream)->Read(buffer);
    if (!n || *n == 0) break;
    all.append(buffer, *n);
  }
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().Is(base::kDeadlineExceeded)) << n.error().message();
  EXPECT_EQ(all, "abc");

  // A stream dropped without Close frees its transfer.
  stream = Open(base::Context(), {.url = held.Url("/d")});
  ASSERT_TRUE(stream);
  stream->reset();
}

TEST(HttpStream, RefusesBadRequestsAndNeverRepeatsTheAddress) {
  const std::string secret = "sig=s3cr3t";
  const Request refused[] = {
      {.url = "file:///etc/passwd?" + secret},
      {.url = "ftp://127.0.0.1/file?" + secret},
      {.url = "http://exa mple/?" + secret},
      {.url = "not a url " + secret},
      {.method = "GE T", .url = "http://127.0.0.1:1/?" + secret},
      {.url = "http://127.0.0.1:1/", .headers = {{"X-Token", "a\r\nHost: " + secret}}},
  };
  for (const Request& request : refused) {
    auto stream = Open(base::Context(), request);
    ASSERT_FALSE(stream) << request.url;
    EXPECT_TRUE(stream.error().Is(kBadRequest)) << stream.error().message();
    EXPECT_EQ(stream.error().message().find("s3cr3t"), std::string::npos);
  }
  auto stream = Open(base::Context(), {.url = "http://127.0.0.1:1/closed?" + secret});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(kTransferFailed)) << stream.error().message();
  EXPECT_EQ(stream.error().message().find("s3cr3t"), std::string::npos);
  EXPECT_EQ(stream.error().message().find("127.0.0.1"), std::string::npos);

  // A server that never answers: the context ends Open.
  RawServer silent("");
  const base::Context fast(std::make_shared<base::ScaledClock>(1000.0));
  stream = Open(fast.WithTimeout(30s), {.url = silent.Url("/slow")});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(base::kDeadlineExceeded)) << stream.error().message();
}

}  // namespace
}  // namespace platform::http
