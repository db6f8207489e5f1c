#pragma once

#include <filesystem>
#include <map>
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
  // Opens the store kept at `path`. A missing file is an empty store; a file that cannot be read
  // or parsed fails (it is never overwritten by an empty store).
  static base::Result<std::unique_ptr<DefaultsStore>> Open(std::filesystem::path path);

  std::optional<nlohmann::json> Get(std::string_view key) const;
  // Typed reads: absent when the key is missing or holds another type.
  std::optional<bool> GetBool(std::string_view key) const;
  std::optional<std::string> GetString(std::string_view key) const;

  base::Result<void> Set(std::string_view key, nlohmann::json value);
  base::Result<void> Remove(std::string_view key);

 private:
  base::Result<void> WriteLocked() const;

  std::optional<std::filesystem::path> path_;
  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json, std::less<>> values_;
};

}  // namespace platform::defaults
