#pragma once

#include <cstdint>
#include <filesystem>

namespace base::posix {

// A file that must not outlive the process that made it, such as a secret handed to another
// program through the private folder. Its owner removes it as usual (this object going away);
// RemoveFilesAtExit removes every such file still there on the ways out the process takes
// itself: a return from main or exit() (an atexit handler) and core::log::PrintFatal, which
// ends the process without unwinding the threads that own them. Only the process that took
// charge of a file removes it (never a forked child). A process killed by SIGKILL leaves its
// files; their makers sweep what is left.
class FileRemovedAtExit {
 public:
  FileRemovedAtExit() = default;
  // Takes charge of the file at `path`, which exists.
  explicit FileRemovedAtExit(std::filesystem::path path);
  FileRemovedAtExit(FileRemovedAtExit&& other) noexcept;
  FileRemovedAtExit& operator=(FileRemovedAtExit&& other) noexcept;
  FileRemovedAtExit(const FileRemovedAtExit&) = delete;
  FileRemovedAtExit& operator=(const FileRemovedAtExit&) = delete;
  // Removes the file, unless RemoveFilesAtExit already has.
  ~FileRemovedAtExit();

  const std::filesystem::path& path() const { return path_; }

 private:
  void Remove();

  std::filesystem::path path_;
  std::uint64_t id_ = 0;  // 0: in charge of nothing
};

// Removes every file in the charge of a FileRemovedAtExit now, each a single time. Any thread.
void RemoveFilesAtExit();

}  // namespace base::posix
