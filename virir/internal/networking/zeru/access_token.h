#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>

namespace zeru {

// The bearer token every API call of the process carries. Every client holds the same
// instance and reads it anew for each call, so a replaced token applies to every call that
// starts afterwards; a call in flight keeps the token it read.
class AccessToken {
 public:
  explicit AccessToken(std::string token = {}) : token_(std::move(token)) {}

  std::string Value() const {
    std::shared_lock lock(mutex_);
    return token_;
  }

  void Set(std::string token) {
    std::unique_lock lock(mutex_);
    token_ = std::move(token);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::string token_;
};

}  // namespace zeru
