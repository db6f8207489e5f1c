#include "platform/http/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "testkit/fake_http_server.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;

// A loopback server that answers every connection with fixed bytes after reading the request
// head, or, when `answer` is empty, never answers at all. Records what it read.
class RawServer {
 public:
  explicit RawServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~RawServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (int fd : held_) ::close(fd);
  }

  std::string Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // The request head and as much body as its Content-Length names.
  static std::string ReadRequest(int fd) {
    std::string request;
    char buffer[4096];
    auto end = std::string::npos;
    while ((end = request.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n <= 0) return request;
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t length = 0;
    if (const auto at = request.find("Content-Length: "); at != std::string::npos && at < end) {
      length = std::stoul(request.substr(at + 16));
    }
    while (request.size() < end + 4 + length) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    return request;
  }

  void Run() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      if (answer_.empty()) {
        held_.push_back(fd);
        continue;
      }
      std::string request = ReadRequest(fd);
      {
        std::lock_guard lock(mutex_);
        received_ += request;
      }
      std::string_view rest = answer_;
      while (!rest.empty()) {
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      // Let the client read the whole answer before the connection goes.
      ::shutdown(fd, SHUT_WR);
      char drain[4096];
      while (::read(fd, drain, sizeof(drain)) > 0) {
      }
      ::close(fd);
    }
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> held_;
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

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
