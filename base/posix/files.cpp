#include "base/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <optional>

#include <fmt/format.h>

#include "base/posix/errno_error.h"
#include "base/posix/io.h"
#include "base/random.h"

namespace base::posix {
namespace {

// Names tried before CreateUniqueFile gives up on a folder full of taken names.
constexpr int kCreateAttempts = 10000;

}  // namespace

Result<std::string> ReadFile(const std::filesystem::path& path, std::size_t limit) {
  // Opened without blocking, so that a FIFO is refused below rather than waited on.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(ErrnoError("open", path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(ErrnoError("stat", path, errno));
  if (!S_ISREG(info.st_mode)) {
    return Fail(fmt::format("read {}: {}", path.string(),
                            S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file"));
  }
  std::string content;
  std::array<char, 65536> buffer{};
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErrnoError("read", path, errno));
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > limit - content.size()) {
      return Fail(fmt::format("read {}: file is larger than {} bytes", path.string(), limit));
    }
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return content;
}

namespace {

// A failed step of Create: the errno, or none when the generator gave no random bytes.
struct CreateFailure {
  std::string_view step;
  std::optional<int> error;
  std::filesystem::path path;
};

std::expected<CreatedFile, CreateFailure> Create(const std::filesystem::path& folder,
                                                 std::string_view prefix, std::string_view suffix,
                                                 mode_t mode) {
  CreatedFile file;
  for (int attempt = 0; attempt < kCreateAttempts && !file.fd.valid(); ++attempt) {
    std::array<std::uint8_t, 4> random{};
    if (!FillSystemRandom(random)) return std::unexpected(CreateFailure{"random", {}, {}});
    const std::uint32_t digits = (std::uint32_t{random[0]} << 24) |
                                 (std::uint32_t{random[1]} << 16) |
                                 (std::uint32_t{random[2]} << 8) | std::uint32_t{random[3]};
    file.path = folder / fmt::format("{}{}{}", prefix, digits, suffix);
    file.fd.Reset(
        ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.fd.valid() && errno != EEXIST) {
      return std::unexpected(CreateFailure{"open", errno, file.path});
    }
  }
  if (!file.fd.valid()) return std::unexpected(CreateFailure{"open", EEXIST, file.path});
  // The process's umask narrowed the mode given to open(2).
  if (::fchmod(file.fd.get(), mode) != 0) {
    const int error = errno;
    ::unlink(file.path.c_str());
    return std::unexpected(CreateFailure{"chmod", error, file.path});
  }
  return file;
}

}  // namespace

Result<CreatedFile> CreateUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view suffix, mode_t mode) {
  auto created = Create(folder, prefix, suffix, mode);
  if (created) return std::move(*created);
  if (!created.error().error) return Fail("no random bytes for the file name");
  return std::unexpected(
      ErrnoError(created.error().step, created.error().path, *created.error().error));
}

Result<void> ReplaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;

  auto created = Create(folder, "." + path.filename().string() + ".", ".tmp", mode);
  if (!created) {
    if (!created.error().error) return Fail(fmt::format("open {}: no random bytes", path.string()));
    return std::unexpected(ErrnoError(created.error().step, path, *created.error().error));
  }
  CreatedFile& file = *created;
  const auto fail = [&](std::string_view operation, int error) -> Result<void> {
    file.fd.Reset();
    ::unlink(file.path.c_str());
    return std::unexpected(ErrnoError(operation, path, error));
  };
  if (const int error = WriteAll(file.fd.get(), bytes); error != 0) return fail("write", error);
  if (::fsync(file.fd.get()) != 0) return fail("sync", errno);
  if (const int error = file.fd.Close(); error != 0) return fail("close", error);
  if (::rename(file.path.c_str(), path.c_str()) != 0) return fail("rename", errno);

  // The rename itself is data too: without the folder synced a crash may bring the old file
  // back. A file system that cannot sync folders (EINVAL) has nothing to lose here.
  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return std::unexpected(ErrnoError("open", folder, errno));
  if (::fsync(directory.get()) != 0 && errno != EINVAL) {
    return std::unexpected(ErrnoError("sync", folder, errno));
  }
  return {};
}

}  // namespace base::posix
