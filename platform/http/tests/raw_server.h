#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::http::test_support {

// A loopback server that answers every connection with fixed bytes after reading the request
// head, or, when `answer` is empty, never answers at all. With `hold`, the connection stays open
// after the answer (a body that never ends). Records what it read.
class RawServer {
 public:
  explicit RawServer(std::string answer, bool hold = false)
      : answer_(std::move(answer)), hold_(hold) {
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
      if (hold_) {
        held_.push_back(fd);
        continue;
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
  bool hold_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> held_;
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

}  // namespace platform::http::test_support
