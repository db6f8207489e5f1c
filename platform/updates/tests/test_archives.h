#pragma once

// Tar archives written in memory with libarchive, for tests: regular files, folders, links of
// every kind and special files, with whatever names an attacker would use.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform::updates::testing {

struct Entry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string contents = {};  // for a regular file
  std::string link = {};      // symbolic or hard link target
  mode_t perm = 0644;
};

// A gzip-compressed tar archive of `entries`, in order.
inline std::string TarGz(const std::vector<Entry>& entries) {
  std::string out(1 << 20, '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFREG && !e.link.empty()) archive_entry_set_hardlink(entry, e.link.c_str());
    if (e.type == AE_IFREG)
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.contents.empty()) {
      archive_write_data(a, e.contents.data(), e.contents.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

}  // namespace platform::updates::testing
