#pragma once

#include <memory>
#include <string>

namespace testkit {

// The local environment's single port, as the programs reach it: one listener that carries
// both the gRPC API and the live channel. For each accepted connection it looks at the first
// bytes: the HTTP/2 client preface goes to the gRPC server, a WebSocket upgrade of "/ws" (an
// HTTP/1.1 request line "GET /ws ...") goes to the message server's WebSocket port, anything
// else is closed. Bytes then pass both ways unchanged until either side closes.
class LocalFrontDoor {
 public:
  struct Options {
    // "host:port" to listen on; port 0 picks a free one. Tests in a private network namespace
    // take the local environment's "127.0.0.1:6000".
    std::string address = "127.0.0.1:0";
    // Ports on 127.0.0.1 that the two kinds of connection go to.
    int grpc_port = 0;
    int websocket_port = 0;
  };

  // Throws std::runtime_error when it cannot listen.
  explicit LocalFrontDoor(Options options);
  ~LocalFrontDoor();

  LocalFrontDoor(const LocalFrontDoor&) = delete;
  LocalFrontDoor& operator=(const LocalFrontDoor&) = delete;

  int port() const;
  // "<host>:<port>".
  std::string address() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testkit
