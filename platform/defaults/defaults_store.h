#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace platform::defaults {

// The app's preferences database: named JSON values kept in one file, which every change
// replaces atomically (written beside it, flushed, renamed), so values keep their types (a
// bool stays a bool, data stays data) and a crash leaves the old file or the new one. Without
// a path the store lives in memory only (tests).
//
// Safe to call from any thread.
class DefaultsStore {
 public:
  // An in-memory store.
  DefaultsStore() = default;
  // Opens the store kept at `path` (its folder must exist). A missing file is an empty store. A
  // file that is not a JSON object (cut short, damaged, nested too deep) is moved aside to
  // "<path>.corrupt" (".corrupt.1", ... when that exists; never over an earlier one) and the
  // store starts empty; `set_aside()` names where it went. A file that cannot be read at all (an
  // I/O error, a folder, a FIFO, over 32 MiB) fails, and is left as it is.
  static base::Result<std::unique_ptr<DefaultsStore>> Open(std::filesystem::path path);

  // Where Open moved an unusable file, for the caller to tell the user.
  const std::optional<std::filesystem::path>& set_aside() const { return set_aside_; }

  std::optional<nlohmann::json> Get(std::string_view key) const;
  // Typed reads: absent when the key is missing or holds another type.
  std::optional<bool> GetBool(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;

  // Each change is written through before it returns; when the write fails, the error is
  // returned and both the file and the values in memory stay as they were.
  base::Result<void> Set(std::string_view key, nlohmann::json value);
  base::Result<void> Remove(std::string_view key);

 private:
  base::Result<void> WriteLocked() const;

  std::optional<std::filesystem::path> path_;
  std::optional<std::filesystem::path> set_aside_;
  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json, std::less<>> values_;
};

}  // namespace platform::defaults
