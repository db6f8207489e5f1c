#include "virir/internal/agents/llms/providers/cli_version.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace providers {

namespace {

using Version = std::array<std::uint64_t, 3>;

std::optional<Version> ParseVersion(std::string_view text) {
  Version version{};
  for (std::size_t i = 0; i < version.size(); ++i) {
    const std::size_t dot = i + 1 < version.size() ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return std::nullopt;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // A number too large for 64 bits is no version either.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), version[i]);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    text.remove_prefix(dot == text.size() ? dot : dot + 1);
  }
  return version;
}

}  // namespace

bool CLIVersionAtLeast(std::string_view found, std::string_view required) {
  const std::optional<Version> have = ParseVersion(found);
  const std::optional<Version> want = ParseVersion(required);
  if (!have || !want) return false;
  return *have >= *want;
}

}  // namespace providers
