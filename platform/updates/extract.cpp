#include "platform/updates/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/go_format.h"
#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"

namespace platform::updates {
namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::unexpected<base::Error> BadEntry(std::string_view name, std::string_view why) {
  return base::Fail(kBadArchive,
                    fmt::format("update archive entry {}: {}", base::QuoteForError(name), why));
}

std::unexpected<base::Error> LibraryError(archive* a) {
  const char* text = archive_error_string(a);
  return base::Fail(kBadArchive, fmt::format("update archive: {}",
                                             text != nullptr ? text : "unreadable archive"));
}

// The parts of a relative slash-separated path, "." and empty parts left out; none when a
// part is "..".
std::optional<std::vector<std::string_view>> Parts(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.push_back(part);
  }
  return parts;
}

// True when the link at `name` with target `link` stays inside the folder. ".." parts are
// allowed only at the start of the target, and no more of them than the folders the link sits
// in: those folders are real ones (no entry is written through a link), whereas a ".." after a
// part that is itself a link would climb from wherever that link points.
bool LinkStaysInside(std::string_view name, std::string_view link) {
  if (link.empty() || link.starts_with('/')) return false;
  auto dir = Parts(name);
  if (!dir || dir->empty()) return false;
  std::size_t depth = dir->size() - 1;
  bool leading = true;
  std::string_view rest = link;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!leading || depth == 0) return false;
      --depth;
    } else {
      leading = false;
    }
  }
  return true;
}

}  // namespace

base::Result<void> ExtractArchive(const base::Context& ctx, const std::filesystem::path& archive,
                                  const std::filesystem::path& target,
                                  const std::function<void(double)>& progress,
                                  const ExtractLimits& limits) {
  std::error_code ec;
  // Every part of the folder's own path resolved, so that the library's link check, which
  // looks at each part, sees none.
  const auto root = std::filesystem::canonical(target, ec);
  if (ec) return std::unexpected(base::posix::ErrnoError("open", target, ec.value()));

  base::posix::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::unexpected(base::posix::ErrnoError("open", archive, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(base::posix::ErrnoError("stat", archive, errno));
  }
  if (!S_ISREG(info.st_mode)) return base::Fail(kBadArchive, "update archive: not a regular file");
  const double archive_size = info.st_size > 0 ? static_cast<double>(info.st_size) : 1.0;

  std::unique_ptr<struct archive, ReadDeleter> in(archive_read_new());
  archive_read_support_format_tar(in.get());
  // Only filters the library implements itself: none of them starts an outside program.
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_xz(in.get());
  archive_read_support_filter_zstd(in.get());
  if (archive_read_open_fd(in.get(), fd.get(), 1 << 16) != ARCHIVE_OK) {
    return LibraryError(in.get());
  }

  std::unique_ptr<struct archive, WriteDeleter> out(archive_write_disk_new());
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_HFS_COMPRESSION);

  std::uint64_t written = 0;
  std::uint64_t entries = 0;
  if (progress) progress(0.0);
  for (;;) {
    if (auto err = ctx.Err()) return std::unexpected(*err);
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return LibraryError(in.get());
    if (++entries > limits.max_entries) {
      return base::Fail(kBadArchive,
                        fmt::format("update archive: more than {} entries", limits.max_entries));
    }
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    if (name.starts_with('/')) return BadEntry(name, "absolute path");
    const auto parts = Parts(name);
    if (!parts) return BadEntry(name, "climbs out of the folder");
    if (parts->empty()) continue;  // "./" itself
    if (archive_entry_hardlink(entry) != nullptr)
      return BadEntry(name, "hard links are not allowed");
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* link = archive_entry_symlink(entry);
      if (link == nullptr || !LinkStaysInside(name, link)) {
        return BadEntry(name, "link leaves the folder");
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return BadEntry(name, "not a file, folder or link");
    }
    const std::int64_t size = archive_entry_size(entry);
    if (size > 0 && static_cast<std::uint64_t>(size) > limits.max_bytes - written) {
      return base::Fail(kBadArchive, fmt::format("update archive: larger than {} bytes unpacked",
                                                 limits.max_bytes));
    }
    std::string joined = root.string();
    for (const auto part : *parts) {
      joined += '/';
      joined += part;
    }
    archive_entry_set_pathname(entry, joined.c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777 & ~mode_t{022});
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return BadEntry(name, archive_error_string(out.get()) != nullptr
                                ? archive_error_string(out.get())
                                : "could not be written");
    }
    if (type == AE_IFREG) {
      const void* block = nullptr;
      size_t length = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int r = archive_read_data_block(in.get(), &block, &length, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return LibraryError(in.get());
        if (length > limits.max_bytes - written) {
          return base::Fail(
              kBadArchive,
              fmt::format("update archive: larger than {} bytes unpacked", limits.max_bytes));
        }
        written += length;
        if (archive_write_data_block(out.get(), block, length, offset) != ARCHIVE_OK) {
          return BadEntry(name, archive_error_string(out.get()) != nullptr
                                    ? archive_error_string(out.get())
                                    : "could not be written");
        }
        if (auto err = ctx.Err()) return std::unexpected(*err);
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return BadEntry(name, archive_error_string(out.get()) != nullptr
                                ? archive_error_string(out.get())
                                : "could not be written");
    }
    if (progress) {
      const double read = static_cast<double>(archive_filter_bytes(in.get(), -1));
      progress(std::min(1.0, read / archive_size));
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return LibraryError(out.get());
  if (progress) progress(1.0);
  return {};
}

}  // namespace platform::updates
