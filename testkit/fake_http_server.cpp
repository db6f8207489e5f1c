#include "testkit/fake_http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>

namespace testkit {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

struct FakeHttpServer::Impl {
  explicit Impl(FakeHttpServer& owner)
      : owner(owner), acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

  // Decides the answer to one request and records it.
  http::response<http::string_body> Answer(const http::request<http::string_body>& request) {
    HttpRequestRecord record;
    record.method = std::string(request.method_string());
    record.target = std::string(request.target());
    for (const auto& field : request) {
      record.headers.emplace(Lower(field.name_string()), std::string(field.value()));
    }
    record.body = request.body();

    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    std::string content_type = "text/plain";
    {
      std::lock_guard lock(owner.mutex_);
      const auto route = owner.routes_.find(record.target);
      if (route == owner.routes_.end()) {
        response.result(http::status::not_found);
        response.body() = "no such target";
      } else if (route->second.upload) {
        const Route& expected = route->second;
        response.result(expected.status);
        response.body() = expected.body;
        if (record.method != expected.method) {
          response.result(http::status::method_not_allowed);
          response.body() = "expected " + expected.method;
        } else if (request.find(http::field::content_length) == request.end()) {
          response.result(http::status::length_required);
          response.body() = "missing Content-Length";
        } else {
          for (const auto& [name, value] : expected.headers) {
            const auto it = record.headers.find(Lower(name));
            if (it == record.headers.end() || it->second != value) {
              response.result(http::status::bad_request);
              response.body() = "missing or different header " + name;
              break;
            }
          }
        }
      } else if (record.method != "GET") {
        response.result(http::status::method_not_allowed);
        response.body() = "expected GET";
      } else {
        response.result(route->second.status);
        response.body() = route->second.body;
        content_type = route->second.content_type;
      }
      record.status = response.result_int();
      owner.requests_.push_back(std::move(record));
    }
    response.set(http::field::content_type, content_type);
    response.prepare_payload();
    return response;
  }

  asio::awaitable<void> Session(tcp::socket socket) {
    beast::flat_buffer buffer;
    try {
      for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(kBodyLimit);
        co_await http::async_read(socket, buffer, parser, asio::use_awaitable);
        const http::request<http::string_body> request = parser.release();
        http::response<http::string_body> response = Answer(request);
        co_await http::async_write(socket, response, asio::use_awaitable);
        if (!response.keep_alive()) break;
      }
    } catch (const boost::system::system_error&) {
      // The client went away, sent something unreadable or too large: drop the connection.
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
  }

  asio::awaitable<void> Listen() {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      asio::co_spawn(io, Session(std::move(socket)), asio::detached);
    }
  }

  FakeHttpServer& owner;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::thread thread;
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>(*this)) {
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->Listen(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeHttpServer::~FakeHttpServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::string FakeHttpServer::Url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void FakeHttpServer::ExpectUpload(std::string target, std::string method,
                                  std::map<std::string, std::string> headers, unsigned status,
                                  std::string body) {
  std::lock_guard lock(mutex_);
  Route route;
  route.upload = true;
  route.method = std::move(method);
  route.headers = std::move(headers);
  route.status = status;
  route.body = std::move(body);
  routes_[std::move(target)] = std::move(route);
}

void FakeHttpServer::Serve(std::string target, std::string body, std::string content_type,
                           unsigned status) {
  std::lock_guard lock(mutex_);
  Route route;
  route.body = std::move(body);
  route.content_type = std::move(content_type);
  route.status = status;
  routes_[std::move(target)] = std::move(route);
}

std::vector<HttpRequestRecord> FakeHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace testkit
