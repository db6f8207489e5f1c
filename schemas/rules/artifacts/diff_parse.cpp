#include "schemas/rules/artifacts/diff_parse.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/utf8.h"
#include "schemas/rules/artifacts/diff_changes.h"
#include "schemas/rules/artifacts/diff_limits.h"
#include "schemas/rules/artifacts/hunk_header.h"
#include "schemas/rules/artifacts/patch_paths.h"

namespace rules::artifacts {
namespace {

using common::v1::DiffFile;
using common::v1::DiffFileStatus;
using common::v1::DiffHunk;
using common::v1::DiffLine;
using common::v1::DiffLineKind;

uint32_t Clamp32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// The first line of the new file at which a hunk sits: its start, or the line after it when the
// hunk has no new-side lines (the start then names the line before the hunk).
uint64_t HunkFirstNewLine(uint32_t new_start, uint32_t new_lines) {
  return new_lines > 0 ? new_start : uint64_t{new_start} + 1;
}

struct OpenHunk {
  DiffHunk message;
  uint64_t old_left = 0;  // old-side lines the header still expects
  uint64_t new_left = 0;
  uint64_t next_old = 0;  // the numbers of the next line on each side
  uint64_t next_new = 0;
  uint64_t first_new_line = 0;
  uint64_t lines_read = 0;
  uint64_t allowance = 0;   // lines this hunk may have and still be kept
  bool over_count = false;  // a line beyond one of the header's counts
  bool last_line_kept = false;
};

struct OpenFile {
  DiffFile message;
  PatchFileFacts facts;
  bool keep = false;  // within the files kept
  bool crlf = false;  // the patch text itself has CR LF line ends
  bool in_header = true;
  std::string guess_old, guess_new;
  std::optional<std::string> minus_path, plus_path;
  std::string rename_from, rename_to, copy_from, copy_to;
  DiffFileStatus status = common::v1::DIFF_FILE_STATUS_MODIFIED;
  uint64_t additions = 0;
  uint64_t deletions = 0;
  uint64_t lines_kept = 0;
  bool dropping = false;  // a hunk was left out: so is every later one
};

class PatchParser {
 public:
  ParsedPatch Parse(std::string_view output) {
    if (output.size() > kMaxPatchBytes) {
      output = output.substr(0, kMaxPatchBytes);
      // The last line is cut short: its text would be wrong, so it is dropped whole.
      const size_t last_break = output.rfind('\n');
      output = last_break == std::string_view::npos ? std::string_view()
                                                    : output.substr(0, last_break + 1);
      result_.output_cut = true;
      result_.artifact.set_truncated(true);
    }
    while (!output.empty()) {
      const size_t end = output.find('\n');
      std::string_view line = output.substr(0, end);
      output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
      Line(line);
    }
    EndFile();
    result_.artifact.set_additions(Clamp32(total_additions_));
    result_.artifact.set_deletions(Clamp32(total_deletions_));
    return std::move(result_);
  }

 private:
  void Line(std::string_view raw) {
    std::string_view line = raw;
    if (file_ && file_->crlf && line.ends_with('\r')) line.remove_suffix(1);
    if (hunk_ && HunkLine(line)) return;
    EndHunk();
    if (raw.starts_with("diff --git ")) {
      StartFile(raw.substr(11));
      return;
    }
    if (raw.starts_with("diff ")) {
      // Another kind of diff (a merge's combined diff): its lines belong to no file read here.
      EndFile();
      return;
    }
    if (!file_) return;
    if (line.starts_with("@@")) {
      if (file_->message.binary()) return;
      if (auto header = ParseHunkHeader(line)) StartHunk(std::move(*header));
      return;
    }
    if (file_->in_header) HeaderLine(line);
  }

  void StartFile(std::string_view paths) {
    EndFile();
    file_.emplace();
    file_->keep = result_.files_read < kMaxDiffFiles;
    if (paths.ends_with('\r')) {
      file_->crlf = true;
      paths.remove_suffix(1);
    }
    PathPair pair = SplitDiffGitPaths(paths);
    file_->guess_old = std::move(pair.old_path);
    file_->guess_new = std::move(pair.new_path);
  }

  void HeaderLine(std::string_view line) {
    OpenFile& f = *file_;
    if (line.starts_with("new file mode")) {
      f.status = common::v1::DIFF_FILE_STATUS_ADDED;
    } else if (line.starts_with("deleted file mode")) {
      f.status = common::v1::DIFF_FILE_STATUS_DELETED;
    } else if (line.starts_with("rename from ")) {
      f.status = common::v1::DIFF_FILE_STATUS_RENAMED;
      f.rename_from = UnquotePath(line.substr(12));
    } else if (line.starts_with("rename to ")) {
      f.status = common::v1::DIFF_FILE_STATUS_RENAMED;
      f.rename_to = UnquotePath(line.substr(10));
    } else if (line.starts_with("copy from ")) {
      f.status = common::v1::DIFF_FILE_STATUS_COPIED;
      f.copy_from = UnquotePath(line.substr(10));
    } else if (line.starts_with("copy to ")) {
      f.status = common::v1::DIFF_FILE_STATUS_COPIED;
      f.copy_to = UnquotePath(line.substr(8));
    } else if (line.starts_with("Binary files ") || line == "GIT binary patch") {
      f.message.set_binary(true);
    } else if (line.starts_with("--- ")) {
      f.minus_path = FileLinePath(line.substr(4));
    } else if (line.starts_with("+++ ")) {
      f.plus_path = FileLinePath(line.substr(4));
    } else if (line.starts_with("index ")) {
      // "index <old>..<new>[ <mode>]"
      std::string_view rest = line.substr(6);
      const size_t dots = rest.find("..");
      if (dots == std::string_view::npos) return;
      rest = rest.substr(dots + 2);
      const size_t space = rest.find(' ');
      f.facts.new_blob_id = std::string(rest.substr(0, space));
      f.facts.new_mode =
          space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));
    }
  }

  void StartHunk(HunkHeader header) {
    OpenFile& f = *file_;
    f.in_header = false;
    hunk_.emplace();
    OpenHunk& h = *hunk_;
    h.message.set_old_start(header.old_start);
    h.message.set_old_lines(header.old_lines);
    h.message.set_new_start(header.new_start);
    h.message.set_new_lines(header.new_lines);
    std::string_view section = header.section;
    if (section.ends_with('\r')) section.remove_suffix(1);
    h.message.set_section(base::ReplaceInvalidUtf8Bytes(section));
    h.old_left = header.old_lines;
    h.new_left = header.new_lines;
    h.next_old = header.old_start;
    h.next_new = header.new_start;
    h.first_new_line = HunkFirstNewLine(header.new_start, header.new_lines);
    if (f.keep && !f.dropping) {
      h.allowance = std::min<uint64_t>(kMaxFileHunkLines - f.lines_kept,
                                       kMaxDiffHunkLines - total_lines_kept_);
    }
  }

  // Takes `line` as a line of the open hunk; false when it is not one and ends the hunk.
  bool HunkLine(std::string_view line) {
    OpenHunk& h = *hunk_;
    if (line.starts_with('\\')) {
      if (h.last_line_kept) {
        h.message.mutable_lines()->rbegin()->set_no_newline(true);
      }
      return h.lines_read > 0;
    }
    if (h.old_left == 0 && h.new_left == 0) return false;
    const char marker = line.empty() ? ' ' : line[0];
    DiffLineKind kind;
    bool old_side = false;
    bool new_side = false;
    switch (marker) {
      case ' ':
        kind = common::v1::DIFF_LINE_KIND_CONTEXT;
        old_side = new_side = true;
        break;
      case '-':
        kind = common::v1::DIFF_LINE_KIND_REMOVED;
        old_side = true;
        ++file_->deletions;
        break;
      case '+':
        kind = common::v1::DIFF_LINE_KIND_ADDED;
        new_side = true;
        ++file_->additions;
        break;
      default:
        return false;
    }
    uint64_t old_number = 0;
    uint64_t new_number = 0;
    if (old_side) {
      if (h.old_left == 0)
        h.over_count = true;
      else
        --h.old_left;
      old_number = h.next_old++;
    }
    if (new_side) {
      if (h.new_left == 0)
        h.over_count = true;
      else
        --h.new_left;
      new_number = h.next_new++;
    }
    ++h.lines_read;
    h.last_line_kept = h.lines_read <= h.allowance;
    if (h.last_line_kept) {
      DiffLine* out = h.message.add_lines();
      out->set_kind(kind);
      out->set_old_number(Clamp32(old_number));
      out->set_new_number(Clamp32(new_number));
      out->set_text(base::ReplaceInvalidUtf8Bytes(line.empty() ? line : line.substr(1)));
    }
    return true;
  }

  void EndHunk() {
    if (!hunk_) return;
    OpenHunk& h = *hunk_;
    OpenFile& f = *file_;
    if (h.over_count || h.old_left > 0 || h.new_left > 0) f.facts.hunks_add_up = false;
    if (f.keep) {
      if (!f.dropping && h.lines_read <= h.allowance) {
        f.lines_kept += h.lines_read;
        total_lines_kept_ += h.lines_read;
        AddLineChanges(h.message);
        *f.message.add_hunks() = std::move(h.message);
      } else {
        if (!f.dropping) f.facts.first_dropped_hunk_line = h.first_new_line;
        f.dropping = true;
        f.message.set_truncated(true);
        result_.artifact.set_truncated(true);
      }
    }
    hunk_.reset();
  }

  void EndFile() {
    EndHunk();
    if (!file_) return;
    OpenFile& f = *file_;
    ++result_.files_read;
    total_additions_ += f.additions;
    total_deletions_ += f.deletions;
    if (!f.keep) {
      result_.artifact.set_truncated(true);
      file_.reset();
      return;
    }
    std::string old_path = f.minus_path.value_or(f.guess_old);
    std::string new_path = f.plus_path.value_or(f.guess_new);
    if (f.status == common::v1::DIFF_FILE_STATUS_RENAMED) {
      if (!f.rename_from.empty()) old_path = f.rename_from;
      if (!f.rename_to.empty()) new_path = f.rename_to;
    } else if (f.status == common::v1::DIFF_FILE_STATUS_COPIED) {
      if (!f.copy_from.empty()) old_path = f.copy_from;
      if (!f.copy_to.empty()) new_path = f.copy_to;
    }
    std::string& path = f.status == common::v1::DIFF_FILE_STATUS_DELETED ? old_path : new_path;
    if (path.empty()) path = f.status == common::v1::DIFF_FILE_STATUS_DELETED ? new_path : old_path;
    DiffFile& out = f.message;
    out.set_path(base::ReplaceInvalidUtf8Bytes(path));
    if (f.status == common::v1::DIFF_FILE_STATUS_RENAMED ||
        f.status == common::v1::DIFF_FILE_STATUS_COPIED) {
      out.set_old_path(base::ReplaceInvalidUtf8Bytes(old_path));
    }
    out.set_status(f.status);
    out.set_additions(Clamp32(f.additions));
    out.set_deletions(Clamp32(f.deletions));
    *result_.artifact.add_files() = std::move(out);
    result_.facts.push_back(std::move(f.facts));
    file_.reset();
  }

  ParsedPatch result_;
  std::optional<OpenFile> file_;
  std::optional<OpenHunk> hunk_;
  uint64_t total_lines_kept_ = 0;
  uint64_t total_additions_ = 0;
  uint64_t total_deletions_ = 0;
};

}  // namespace

ParsedPatch ParsePatch(std::string_view output) { return PatchParser().Parse(output); }

bool HasColorCodes(std::string_view output) {
  for (size_t at = 0; at < output.size();) {
    if (output.substr(at).starts_with("\x1b[")) return true;
    const size_t end = output.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

base::Result<ParsedPatch> ReadPatch(std::string_view output) {
  if (HasColorCodes(output.substr(0, std::min(output.size(), kMaxPatchBytes)))) {
    return base::Fail(kPatchHasColorCodes,
                      "the patch has color codes; run the command without --color");
  }
  ParsedPatch patch = ParsePatch(output);
  if (patch.files_read == 0) {
    return base::Fail(kNoFileChanges, "the command printed no file changes");
  }
  return patch;
}

}  // namespace rules::artifacts
