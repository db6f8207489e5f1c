#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/coding_types.pb.h"

// The instruction files each engine reads at launch and how they become the thread's context
// sources. The file system is the caller's: these rules name the candidates in order and turn
// the files found into sources.
namespace rules::coding {

using common::v1::CodingContextSource;
using common::v1::CodingEngine;

// Source ids: "file:" + absolute path, "opened:" + absolute path, "document:" + document id.
std::string FileSourceId(std::string_view path);
std::string OpenedFileSourceId(std::string_view path);
std::string DocumentSourceId(std::string_view document_id);

// Where the launch looks. All paths are absolute.
struct ContextSearch {
  std::string home;                     // The user's home folder.
  std::string repo;                     // The repository folder the thread works in.
  std::optional<std::string> git_root;  // The git root above `repo`, when there is one.
  std::string codex_home;               // CODEX_HOME, else ".codex" in the home folder.
};

// One place that may contribute a file: the first of `paths` that is a regular file (and, with
// `non_empty`, not empty) counts; the others of the group do not.
struct ContextCandidate {
  std::vector<std::string> paths;
  bool non_empty = false;
};

// The candidates of `engine`, in discovery order. Pi with `context_files_disabled` has none.
// Folder walks go from the outer folder down to the repository: Claude Code from the home folder
// (for a repository outside it, from the top-level folder of the repository's path), Codex and
// Antigravity from the git root (without one, or when it does not contain the repository, the
// repository alone), Pi and Prime Virir from the file-system root.
std::vector<ContextCandidate> ContextFileCandidates(CodingEngine engine,
                                                    const ContextSearch& search,
                                                    bool context_files_disabled);

// The custom instruction document of a launch.
struct InstructionDocument {
  std::string id;
  std::string title;
};

// The sources for the files found (one per candidate that had one, in order), each path at most
// one time, and the custom instruction document last when there is one.
std::vector<CodingContextSource> ContextSources(std::span<const std::string> found_files,
                                                const std::optional<InstructionDocument>& document);

}  // namespace rules::coding
