#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/posix/unique_fd.h"

namespace base::posix {

// The whole contents of the regular file at `path`, read up to `limit` bytes (a file that holds
// more is refused while reading, so a growing or endless file costs no more than the cap).
// Errors: "open <path>: <errno text>", "read <path>: is a directory", "read <path>: not a
// regular file" (a FIFO or a device is refused without being read), "read <path>: file is
// larger than <limit> bytes".
Result<std::string> ReadFile(const std::filesystem::path& path,
                             std::size_t limit = std::numeric_limits<std::size_t>::max());

// Replaces the file at `path` with `bytes` in one step, so that readers see the old or the new
// contents, never a part: a new file in the same folder (never following a link), written
// whole, synced, given the mode of the file it replaces (`mode` when there is none), renamed
// over `path`, and the folder synced. On any failure the new file is removed and `path` is as
// it was; errors name the step and `path` ("write <path>: no space left on device").
Result<void> ReplaceFile(const std::filesystem::path& path, std::string_view bytes,
                         mode_t mode = 0600);

// A new file "<prefix><random digits><suffix>" in `folder`, created exclusively (never over an
// existing file or link) with exactly `mode`, open for writing.
struct CreatedFile {
  UniqueFd fd;
  std::filesystem::path path;
};
Result<CreatedFile> CreateUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view suffix, mode_t mode = 0600);

}  // namespace base::posix
