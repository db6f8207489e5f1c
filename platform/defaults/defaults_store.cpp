#include "platform/defaults/defaults_store.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "platform/json/coder.h"

namespace platform::defaults {

namespace {

// The largest preferences file read; real ones hold a few kilobytes.
constexpr std::size_t kMaxFileSize = 32 << 20;

// Moves `path` to the first free "<path>.corrupt", "<path>.corrupt.1", ... without replacing
// anything there.
base::Result<std::filesystem::path> SetAside(const std::filesystem::path& path) {
  for (int n = 0; n < 1000; ++n) {
    auto aside = path;
    aside += n == 0 ? std::string(".corrupt") : fmt::format(".corrupt.{}", n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno != EEXIST) {
      return std::unexpected(base::posix::ErrnoError("rename", path, errno));
    }
  }
  return base::Fail(fmt::format("rename {}: too many earlier copies set aside", path.string()));
}

}  // namespace

base::Result<std::unique_ptr<DefaultsStore>> DefaultsStore::Open(std::filesystem::path path) {
  auto store = std::make_unique<DefaultsStore>();
  store->path_ = path;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return base::Fail(
        fmt::format("could not open preferences {}: {}", path.string(), error.message()));
  }
  if (!std::filesystem::exists(status)) return store;

  auto text = base::posix::ReadFile(path, kMaxFileSize);
  if (!text) return base::Wrap(text, fmt::format("could not read preferences {}", path.string()));
  auto value = json::Parse(*text);
  if (value && value->is_object()) {
    for (auto& [key, entry] : value->items()) store->values_.emplace(key, std::move(entry));
    return store;
  }
  // Unusable: keep it for the user to look at, and start afresh.
  auto aside = SetAside(path);
  if (!aside) {
    return base::Wrap(
        aside, fmt::format("preferences {} are damaged and could not be set aside", path.string()));
  }
  store->set_aside_ = *aside;
  return store;
}

std::optional<nlohmann::json> DefaultsStore::Get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> DefaultsStore::GetBool(std::string_view key) const {
  auto value = Get(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::string> DefaultsStore::GetString(std::string_view key) const {
  auto value = Get(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

base::Result<void> DefaultsStore::Set(std::string_view key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  std::optional<nlohmann::json> previous;
  if (it != values_.end()) {
    previous = std::move(it->second);
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  auto written = WriteLocked();
  if (!written) {
    // Keep memory and file alike: the change did not happen.
    if (previous) {
      values_.find(key)->second = std::move(*previous);
    } else {
      values_.erase(values_.find(key));
    }
  }
  return written;
}

base::Result<void> DefaultsStore::Remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  auto previous = std::move(it->second);
  values_.erase(it);
  auto written = WriteLocked();
  if (!written) values_.emplace(std::string(key), std::move(previous));
  return written;
}

base::Result<void> DefaultsStore::WriteLocked() const {
  if (!path_) return {};
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : values_) object[key] = value;
  std::string text;
  try {
    text = object.dump(2);
  } catch (const nlohmann::json::exception&) {
    return base::Fail(
        fmt::format("could not save preferences {}: a string is not valid UTF-8", path_->string()));
  }
  auto written = base::posix::ReplaceFile(*path_, text, 0600);
  if (!written) {
    return base::Wrap(written, fmt::format("could not save preferences {}", path_->string()));
  }
  return {};
}

}  // namespace platform::defaults
