#include "virir/internal/sealed/store.h"

#include <array>
#include <string_view>
#include <utility>

#include "base/random.h"

namespace sealed {
namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::size_t kHandleCharacters = 4;
// Draws before giving up; a working random source all but never needs a second one.
constexpr int kMaxDraws = 64;

}  // namespace

Store::Store(std::shared_ptr<const base::Clock> clock, RandomSource random)
    : clock_(clock ? std::move(clock) : base::Clock::Real()),
      random_(random ? std::move(random) : RandomSource(base::FillSystemRandom)) {}

base::Result<std::string> Store::DrawHandle(std::string_view prefix) const {
  std::array<std::uint8_t, kHandleCharacters> bytes{};
  if (!random_(bytes)) return base::Fail("the system's random source failed");
  std::string handle(prefix);
  handle += '_';
  // 256 is a multiple of 32, so each character is uniform.
  for (std::uint8_t byte : bytes) handle += kBase32Alphabet[byte % kBase32Alphabet.size()];
  return handle;
}

base::Result<std::string> Store::Put(std::string_view prefix, std::any value,
                                     base::Clock::Duration time_to_live) {
  std::lock_guard lock(mutex_);
  const base::Clock::TimePoint now = clock_->Now();
  std::erase_if(values_, [&](const auto& item) { return item.second.expires_at < now; });
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    auto handle = DrawHandle(prefix);
    if (!handle) return base::Wrap(handle, "draw a handle");
    if (values_.contains(*handle)) continue;
    values_.emplace(*handle, Entry{std::move(value), now + time_to_live});
    return handle;
  }
  return base::Fail("draw a handle: no free handle after " + std::to_string(kMaxDraws) + " draws");
}

std::optional<Entry> Store::Lookup(std::string_view handle) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(handle);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sealed
