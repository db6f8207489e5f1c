#pragma once

// Unpacking a verified update archive into a fresh folder, refusing every entry that could
// write outside it: absolute names, ".." parts, links whose target leaves the folder, hard
// links, devices and FIFOs, and writes through a link an earlier entry planted. Set-user-id,
// set-group-id and sticky bits are dropped; owners are not restored.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/context.h"
#include "base/error.h"

namespace platform::updates {

// The archive holds an entry that is not allowed, or is not a readable archive.
inline constexpr base::ErrorKind kBadArchive{"bad update archive"};

struct ExtractLimits {
  std::uint64_t max_bytes = std::uint64_t{8} << 30;  // unpacked, all entries together
  std::uint64_t max_entries = 200000;
};

// Unpacks the tar archive (plain, gzip, xz or zstd) at `archive` into `target`, an existing
// empty folder. `progress` gets the share of the archive read so far (0 to 1). Errors
// (kBadArchive, naming the entry quoted and cut): "update archive entry %q: absolute path",
// "... : climbs out of the folder", "... : link leaves the folder", "... : hard links are not
// allowed", "... : not a file, folder or link", "update archive: larger than %d bytes
// unpacked", "update archive: more than %d entries", "update archive: %s" (the library's
// reason); the context's own error when it ends. What was written stays in `target` for the
// caller to remove.
base::Result<void> ExtractArchive(const base::Context& ctx, const std::filesystem::path& archive,
                                  const std::filesystem::path& target,
                                  const std::function<void(double)>& progress,
                                  const ExtractLimits& limits = {});

}  // namespace platform::updates
