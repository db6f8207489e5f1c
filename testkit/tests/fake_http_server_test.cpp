#include "testkit/fake_http_server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace testkit {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct Reply {
  unsigned status = 0;
  std::string content_type;
  std::string body;
};

// One request on a fresh connection; `chunked` sends the body without a Content-Length.
Reply Send(const FakeHttpServer& server, http::verb method, std::string target,
           std::vector<std::pair<std::string, std::string>> headers, std::string body,
           bool chunked = false) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.port())});
  http::request<http::string_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = std::move(body);
  if (chunked) {
    request.chunked(true);
  } else {
    request.prepare_payload();
  }
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return {response.result_int(), std::string(response[http::field::content_type]), response.body()};
}

TEST(FakeHttpServer, ChecksUploadsAndServesDownloads) {
  FakeHttpServer server;
  server.ExpectUpload("/upload/m1", "PUT", {{"Content-Type", "image/png"}, {"x-goog-meta", "a"}});
  server.Serve("/download/m1", "PNGDATA", "image/png");

  const std::vector<std::pair<std::string, std::string>> good = {{"Content-Type", "image/png"},
                                                                 {"X-Goog-Meta", "a"}};
  EXPECT_EQ(Send(server, http::verb::put, "/upload/m1", good, "bytes").status, 200u);
  EXPECT_EQ(Send(server, http::verb::post, "/upload/m1", good, "bytes").status, 405u);
  EXPECT_EQ(
      Send(server, http::verb::put, "/upload/m1", {{"Content-Type", "image/png"}}, "bytes").status,
      400u);
  EXPECT_EQ(Send(server, http::verb::put, "/upload/m1", good, "bytes", /*chunked=*/true).status,
            411u);
  EXPECT_EQ(Send(server, http::verb::get, "/nothing", {}, "").status, 404u);

  const Reply download = Send(server, http::verb::get, "/download/m1", {}, "");
  EXPECT_EQ(download.status, 200u);
  EXPECT_EQ(download.content_type, "image/png");
  EXPECT_EQ(download.body, "PNGDATA");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].body, "bytes");
  EXPECT_EQ(requests[0].headers.find("x-goog-meta")->second, "a");
  EXPECT_EQ(server.Url("/download/m1"),
            "http://127.0.0.1:" + std::to_string(server.port()) + "/download/m1");
}

TEST(FakeHttpServer, AnswersUploadsWithAScriptedBody) {
  FakeHttpServer server;
  server.ExpectUpload("/upload/denied", "PUT", {}, 403, "<Error>AccessDenied</Error>");
  const Reply reply = Send(server, http::verb::put, "/upload/denied", {}, "bytes");
  EXPECT_EQ(reply.status, 403u);
  EXPECT_EQ(reply.body, "<Error>AccessDenied</Error>");
}

TEST(FakeHttpServer, DropsBodiesOverTheLimit) {
  FakeHttpServer server;
  server.ExpectUpload("/upload/big", "PUT", {});
  EXPECT_THROW(Send(server, http::verb::put, "/upload/big", {},
                    std::string(FakeHttpServer::kBodyLimit + 1, 'x')),
               boost::system::system_error);
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace testkit
