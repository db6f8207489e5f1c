#include "platform/defaults/defaults_store.h"

#include <fmt/format.h>

#include "base/posix/files.h"

namespace platform::defaults {

base::Result<std::unique_ptr<DefaultsStore>> DefaultsStore::Open(std::filesystem::path path) {
  auto store = std::make_unique<DefaultsStore>();
  store->path_ = path;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (error) {
      return base::Fail(
          fmt::format("could not open preferences {}: {}", path.string(), error.message()));
    }
    return store;
  }
  auto text = base::posix::ReadFile(path);
  if (!text) return base::Wrap(text, fmt::format("could not read preferences {}", path.string()));
  auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) {
    return base::Fail(fmt::format("preferences {} are not a JSON object", path.string()));
  }
  for (auto& [key, entry] : value.items()) store->values_.emplace(key, std::move(entry));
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
  auto written = base::posix::ReplaceFile(*path_, object.dump(2), 0600);
  if (!written) {
    return base::Wrap(written, fmt::format("could not save preferences {}", path_->string()));
  }
  return {};
}

}  // namespace platform::defaults
