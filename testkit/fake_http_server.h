#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testkit {

// One request the fake HTTP server received.
struct HttpRequestRecord {
  std::string method;
  std::string target;
  std::multimap<std::string, std::string> headers;  // keys lower case
  std::string body;
  unsigned status = 0;  // what the server answered
};

// The plain HTTP/1.1 targets that media uploads and downloads and add-on builds go to, on a
// free loopback port. An expected upload checks its method, its headers and that it carries a
// Content-Length; a served body comes with its Content-Type. Everything else is 404.
class FakeHttpServer {
 public:
  // Bodies larger than this are refused while they stream in.
  static constexpr size_t kBodyLimit = 64 << 20;

  FakeHttpServer();
  ~FakeHttpServer();

  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `target` ("/upload/1").
  std::string Url(std::string_view target) const;

  // Accepts `method` requests to `target` that carry every header of `headers` with exactly
  // that value and a Content-Length, answering `status` with `body` (empty unless given). A
  // wrong method is 405, a missing or different header 400, a body without Content-Length 411.
  void ExpectUpload(std::string target, std::string method,
                    std::map<std::string, std::string> headers, unsigned status = 200,
                    std::string body = "");
  // Answers GET requests to `target` with `body` and its Content-Type.
  void Serve(std::string target, std::string body, std::string content_type, unsigned status = 200);

  std::vector<HttpRequestRecord> Requests() const;

  struct Route {
    bool upload = false;
    std::string method;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string content_type;
    unsigned status = 200;
  };

 private:
  struct Impl;

  mutable std::mutex mutex_;
  std::map<std::string, Route, std::less<>> routes_;
  std::vector<HttpRequestRecord> requests_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;

  friend struct Impl;
};

}  // namespace testkit
