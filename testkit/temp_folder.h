#pragma once

// A fresh folder for one test, removed with everything in it when the object goes.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testkit {

class TempFolder {
 public:
  // In the system's temporary folder ($TMPDIR when it is absolute, else /tmp).
  TempFolder() : TempFolder(SystemTemporaryFolder()) {}
  // In `parent`, which must exist.
  explicit TempFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "direri-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp in " + parent.string() + " failed");
    }
    path_ = std::filesystem::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  static std::filesystem::path SystemTemporaryFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return (tmpdir != nullptr && tmpdir[0] == '/') ? tmpdir : "/tmp";
  }

  std::filesystem::path path_;
};

}  // namespace testkit
