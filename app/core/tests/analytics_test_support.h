#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/private_dir.h"

namespace core::testing {

// A new empty folder in the private folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() : TempFolder(base::PrivateDir().value()) {}
  explicit TempFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "analytics-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace core::testing
