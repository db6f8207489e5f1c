#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "base/text.h"

namespace sealed {

// One stored value and when it stops resolving.
struct Entry {
  std::any value;
  base::Clock::TimePoint expires_at{};
};

// Opened values of one session kept under short handles ("loc_K7QD"), so that a model is shown
// the handle and never the value, and a later task hands the handle back to use the value.
// Lives in memory only, as long as its session; shared by the session's tasks.
class Store {
 public:
  // Fills the span with cryptographically random bytes; false when it cannot.
  using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

  // `clock` times the entries; `random` draws the handles (the system's generator when not
  // given).
  explicit Store(std::shared_ptr<const base::Clock> clock = base::Clock::Real(),
                 RandomSource random = nullptr);

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Stores `value` for `time_to_live` under a new handle: `prefix`, "_" and 4 characters of the
  // RFC 4648 base32 alphabet (A to Z, 2 to 7), unique among the stored entries. Expired
  // entries are dropped first. Fails only when the random source fails ("draw a handle: %w").
  base::Result<std::string> Put(std::string_view prefix, std::any value,
                                base::Clock::Duration time_to_live);

  // A copy of the entry under `handle` (taken as given), expired or not.
  std::optional<Entry> Lookup(std::string_view handle) const;

  base::Clock::TimePoint Now() const { return clock_->Now(); }

 private:
  base::Result<std::string> DrawHandle(std::string_view prefix) const;

  std::shared_ptr<const base::Clock> clock_;
  RandomSource random_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> values_;
};

// The value of type `T` stored under `handle` (white space around it ignored). Fails with
// "`%s` is unknown or expired" or "`%s` holds a different kind of value"; the entry stays
// and may be resolved again until it expires.
template <typename T>
base::Result<T> Resolve(const Store& store, std::string_view handle) {
  const std::string trimmed(base::TrimSpace(handle));
  const std::optional<Entry> entry = store.Lookup(trimmed);
  if (!entry || store.Now() > entry->expires_at) {
    return base::Fail("`" + trimmed + "` is unknown or expired");
  }
  const T* value = std::any_cast<T>(&entry->value);
  if (value == nullptr) return base::Fail("`" + trimmed + "` holds a different kind of value");
  return *value;
}

}  // namespace sealed
