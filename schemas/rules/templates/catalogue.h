#pragma once

#include <cstdint>
#include <string_view>

namespace rules::templates {

// The newest workflow format that Direri and the command line read; every request that returns
// or copies a workflow for the caller sends it.
inline constexpr std::uint32_t kWorkflowFormatVersion = 6;

// True when a workflow stored in `needed` format cannot be read by a caller that reads up to
// `reads`: the template or offer comes marked `requires_app_update`.
constexpr bool RequiresAppUpdate(std::uint32_t needed,
                                 std::uint32_t reads = kWorkflowFormatVersion) {
  return needed > reads;
}

// How Direri marks a template that needs a newer app; it does not add it until the app is
// updated.
inline constexpr std::string_view kNeedsNewerAppMark = "Needs a newer version of Direri";

// The revision a request names: 0 asks for the newest.
constexpr std::uint64_t RevisionToRead(std::uint64_t requested, std::uint64_t latest) {
  return requested == 0 ? latest : requested;
}

}  // namespace rules::templates
