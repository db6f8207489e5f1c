#pragma once

#include <utility>

namespace base::posix {

// Owns a file descriptor and closes it when it goes away.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (its close error is not seen) and takes `fd`.
  void Reset(int fd = -1);
  // Closes now, for callers to whom a failed close means lost data: 0, or the errno of
  // close(2). Holds nothing afterwards either way.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace base::posix
