#include "schemas/rules/coding/context_sources.h"

#include <filesystem>
#include <set>

#include "schemas/rules/coding/engine.h"

namespace rules::coding {

using common::v1::CODING_CONTEXT_SOURCE_TYPE_DOCUMENT;
using common::v1::CODING_CONTEXT_SOURCE_TYPE_FILE;
using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;

namespace {

using std::filesystem::path;

path Normal(std::string_view text) {
  path p = path(text).lexically_normal();
  if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();  // "/a/b/" -> "/a/b"
  return p;
}

// True when `outer` is `inner` or one of its ancestors.
bool Contains(const path& outer, const path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

// The folders from `outer` down to `inner`, both included; `inner` alone when `outer` does not
// contain it.
std::vector<path> FoldersDown(const path& outer, const path& inner) {
  if (!Contains(outer, inner)) return {inner};
  std::vector<path> folders;
  for (path p = inner;; p = p.parent_path()) {
    folders.push_back(p);
    if (p == outer || p == p.parent_path()) break;
  }
  return {folders.rbegin(), folders.rend()};
}

void AddEach(std::vector<ContextCandidate>& out, std::initializer_list<path> files,
             bool non_empty) {
  for (const path& file : files) out.push_back({{file.string()}, non_empty});
}

}  // namespace

std::string FileSourceId(std::string_view file) { return "file:" + std::string(file); }
std::string OpenedFileSourceId(std::string_view file) { return "opened:" + std::string(file); }
std::string DocumentSourceId(std::string_view id) { return "document:" + std::string(id); }

std::vector<ContextCandidate> ContextFileCandidates(CodingEngine engine,
                                                    const ContextSearch& search,
                                                    bool context_files_disabled) {
  const path home = Normal(search.home);
  const path repo = Normal(search.repo);
  const path git_top = search.git_root ? Normal(*search.git_root) : repo;
  std::vector<ContextCandidate> out;
  switch (RunningEngine(engine)) {
    case CODING_ENGINE_CLAUDE_CODE: {
      AddEach(out, {home / ".claude" / "CLAUDE.md"}, false);
      path top = home;
      if (!Contains(home, repo)) {
        top = repo.root_path();
        const path relative = repo.relative_path();
        if (!relative.empty()) top /= *relative.begin();
      }
      for (const path& folder : FoldersDown(top, repo)) {
        AddEach(
            out,
            {folder / "CLAUDE.md", folder / ".claude" / "CLAUDE.md", folder / "CLAUDE.local.md"},
            false);
      }
      break;
    }
    case CODING_ENGINE_CODEX: {
      std::vector<path> folders{Normal(search.codex_home)};
      for (const path& folder : FoldersDown(git_top, repo)) folders.push_back(folder);
      for (const path& folder : folders) {
        out.push_back(
            {{(folder / "AGENTS.override.md").string(), (folder / "AGENTS.md").string()}, true});
      }
      break;
    }
    case CODING_ENGINE_ANTIGRAVITY:
      AddEach(out, {home / ".gemini" / "GEMINI.md"}, true);
      for (const path& folder : FoldersDown(git_top, repo)) {
        AddEach(out, {folder / "AGENTS.md", folder / "GEMINI.md"}, true);
      }
      break;
    case CODING_ENGINE_PI:
    case CODING_ENGINE_PRIME_VIRIR: {
      if (context_files_disabled && RunningEngine(engine) == CODING_ENGINE_PI) break;
      const char* agent_root = RunningEngine(engine) == CODING_ENGINE_PI ? ".pi" : ".prime";
      std::vector<path> folders{home / agent_root / "virir"};
      for (const path& folder : FoldersDown(repo.root_path(), repo)) folders.push_back(folder);
      for (const path& folder : folders) {
        ContextCandidate candidate;
        for (const char* name : {"AGENTS.md", "AGENTS.MD", "CLAUDE.md", "CLAUDE.MD"}) {
          candidate.paths.push_back((folder / name).string());
        }
        out.push_back(std::move(candidate));
      }
      break;
    }
    default:
      break;
  }
  return out;
}

std::vector<CodingContextSource> ContextSources(
    std::span<const std::string> found_files, const std::optional<InstructionDocument>& document) {
  std::vector<CodingContextSource> sources;
  std::set<std::string> seen;
  for (const std::string& file : found_files) {
    const std::string key = Normal(file).string();
    if (!seen.insert(key).second) continue;
    CodingContextSource& source = sources.emplace_back();
    source.set_id(FileSourceId(key));
    source.set_type(CODING_CONTEXT_SOURCE_TYPE_FILE);
    source.set_display_name(path(key).filename().string());
    source.set_file_path(key);
  }
  if (document) {
    CodingContextSource& source = sources.emplace_back();
    source.set_id(DocumentSourceId(document->id));
    source.set_type(CODING_CONTEXT_SOURCE_TYPE_DOCUMENT);
    source.set_display_name(document->title);
    source.set_document_id(document->id);
  }
  return sources;
}

}  // namespace rules::coding
