#include "schemas/rules/artifacts/diff_context.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/hex.h"
#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/artifacts/diff_limits.h"

namespace rules::artifacts {
namespace {

using common::v1::DiffFile;
using common::v1::DiffHunk;
using common::v1::DiffLine;

constexpr std::string_view kLfsPointerStart = "version https://git-lfs.github.com/spec/v1";
constexpr uint64_t kMaxGapBeforeLaterHunk = 100;

// The new-file lines [first, end) a hunk covers; `first` is where it sits when it has none.
struct Span {
  int64_t first = 0;
  int64_t end = 0;
};

Span NewSide(const DiffHunk& hunk) {
  const int64_t first =
      hunk.new_lines() > 0 ? int64_t{hunk.new_start()} : int64_t{hunk.new_start()} + 1;
  return {first, first + int64_t{hunk.new_lines()}};
}

Span OldSide(const DiffHunk& hunk) {
  const int64_t first =
      hunk.old_lines() > 0 ? int64_t{hunk.old_start()} : int64_t{hunk.old_start()} + 1;
  return {first, first + int64_t{hunk.old_lines()}};
}

bool UsableBlobId(std::string_view id) {
  if (id.size() <= 6 || id.size() > 64) return false;
  if (!std::all_of(id.begin(), id.end(), [](char c) { return base::HexDigitValue(c) >= 0; })) {
    return false;
  }
  return !std::all_of(id.begin(), id.end(), [](char c) { return c == '0'; });
}

// The git object id of a blob holding `content`, in lower-case hexadecimal.
std::optional<std::string> BlobId(const EVP_MD* digest, std::string_view content) {
  const std::string header = "blob " + std::to_string(content.size()) + std::string(1, '\0');
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return std::nullopt;
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = EVP_DigestInit_ex(context, digest, nullptr) == 1 &&
                  EVP_DigestUpdate(context, header.data(), header.size()) == 1 &&
                  EVP_DigestUpdate(context, content.data(), content.size()) == 1 &&
                  EVP_DigestFinal_ex(context, value, &length) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return std::nullopt;
  return base::HexEncode({value, length});
}

bool BlobIdMatches(std::string_view patch_id, std::string_view content) {
  const std::string wanted = base::AsciiLower(patch_id);
  for (const EVP_MD* digest : {EVP_sha1(), EVP_sha256()}) {
    const auto id = BlobId(digest, content);
    if (id && id->starts_with(wanted)) return true;
  }
  return false;
}

// The lines of `content`, without their line feeds; a final line feed ends the last line.
std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    lines.push_back(content.substr(0, end));
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
  }
  return lines;
}

class ContextWriter {
 public:
  ContextWriter(std::string_view content, uint64_t& budget, bool& stopped)
      : lines_(SplitLines(content)),
        ends_with_newline_(content.ends_with('\n')),
        budget_(budget),
        stopped_(stopped) {}

  // `limit_after_last` is the new-file line before which context after the last hunk stops.
  void Add(DiffFile& file, int64_t limit_after_last) {
    const int64_t last_line = static_cast<int64_t>(lines_.size());
    int64_t reach = 1;  // the first line not yet taken by an earlier hunk or its context
    auto& hunks = *file.mutable_hunks();
    for (int k = 0; k < hunks.size() && !stopped_; ++k) {
      DiffHunk& hunk = hunks[k];
      const Span next = NewSide(hunk);
      const Span old = OldSide(hunk);
      const int64_t before_from = std::max(reach, next.first - int64_t{kMaxContextLinesPerSide});
      const int64_t before_to = std::min(next.first, last_line + 1);
      int64_t after_limit = k + 1 < hunks.size() ? NewSide(hunks[k + 1]).first : limit_after_last;
      after_limit =
          std::min({after_limit, last_line + 1, next.end + int64_t{kMaxContextLinesPerSide}});
      const int64_t before_count = std::max<int64_t>(0, before_to - before_from);
      const int64_t after_count = std::max<int64_t>(0, after_limit - next.end);
      if (static_cast<uint64_t>(before_count + after_count) > budget_) {
        stopped_ = true;
        return;
      }
      const bool numbers_fit = OldNumbersFit(before_from, before_count, old.first - next.first) &&
                               OldNumbersFit(next.end, after_count, old.end - next.end);
      if (numbers_fit) {
        Fill(*hunk.mutable_context_before(), before_from, before_count, old.first - next.first);
        Fill(*hunk.mutable_context_after(), next.end, after_count, old.end - next.end);
        budget_ -= static_cast<uint64_t>(before_count + after_count);
      }
      reach = next.end + (numbers_fit ? after_count : 0);
    }
  }

 private:
  static bool OldNumbersFit(int64_t from, int64_t count, int64_t offset) {
    if (count == 0) return true;
    return from + offset >= 1 &&
           from + count - 1 + offset <= int64_t{std::numeric_limits<uint32_t>::max()};
  }

  void Fill(google::protobuf::RepeatedPtrField<DiffLine>& out, int64_t from, int64_t count,
            int64_t offset) {
    out.Clear();
    for (int64_t number = from; number < from + count; ++number) {
      DiffLine* line = out.Add();
      line->set_kind(common::v1::DIFF_LINE_KIND_CONTEXT);
      line->set_new_number(static_cast<uint32_t>(number));
      line->set_old_number(static_cast<uint32_t>(number + offset));
      line->set_text(std::string(lines_[static_cast<size_t>(number - 1)]));
      if (number == static_cast<int64_t>(lines_.size()) && !ends_with_newline_) {
        line->set_no_newline(true);
      }
    }
  }

  std::vector<std::string_view> lines_;
  bool ends_with_newline_;
  uint64_t& budget_;
  bool& stopped_;
};

}  // namespace

bool QualifiesForContext(const DiffFile& file, const PatchFileFacts& facts) {
  switch (file.status()) {
    case common::v1::DIFF_FILE_STATUS_MODIFIED:
    case common::v1::DIFF_FILE_STATUS_RENAMED:
    case common::v1::DIFF_FILE_STATUS_COPIED:
      break;
    default:
      return false;
  }
  if (file.binary() || file.hunks().empty() || !facts.hunks_add_up) return false;
  if (!UsableBlobId(facts.new_blob_id)) return false;
  return facts.new_mode.empty() || facts.new_mode == "100644" || facts.new_mode == "100755";
}

uint64_t EstimatedContextLines(const DiffFile& file) {
  uint64_t total = 0;
  int64_t previous_end = 1;
  for (int k = 0; k < file.hunks().size(); ++k) {
    const Span span = NewSide(file.hunks(k));
    const uint64_t gap = span.first > previous_end ? uint64_t(span.first - previous_end) : 0;
    total += std::min<uint64_t>(gap, k == 0 ? kMaxContextLinesPerSide : kMaxGapBeforeLaterHunk);
    previous_end = span.end;
  }
  return total;
}

std::vector<ContextRead> PlanContextReads(const ParsedPatch& patch) {
  std::vector<ContextRead> reads;
  uint64_t sum = 0;
  const auto& files = patch.artifact.files();
  for (int i = 0; i < files.size() && static_cast<size_t>(i) < patch.facts.size(); ++i) {
    const PatchFileFacts& facts = patch.facts[static_cast<size_t>(i)];
    if (!QualifiesForContext(files[i], facts)) continue;
    sum += EstimatedContextLines(files[i]);
    if (sum >= kMaxDiffContextLines) break;
    reads.push_back({static_cast<size_t>(i), base::AsciiLower(facts.new_blob_id)});
  }
  return reads;
}

bool ContentMatchesFile(const DiffFile& file, std::string_view blob_id, std::string_view content) {
  if (content.size() > kMaxContextContentBytes) return false;
  if (!UsableBlobId(blob_id) || !BlobIdMatches(blob_id, content)) return false;
  if (!base::IsValidUtf8(content) || content.starts_with(kLfsPointerStart)) return false;
  const std::vector<std::string_view> lines = SplitLines(content);
  for (const DiffHunk& hunk : file.hunks()) {
    for (const DiffLine& line : hunk.lines()) {
      if (line.kind() == common::v1::DIFF_LINE_KIND_REMOVED) continue;
      const uint32_t number = line.new_number();
      if (number == 0 || number > lines.size() || lines[number - 1] != line.text()) return false;
    }
  }
  return true;
}

void AddContext(ParsedPatch& patch, const std::map<size_t, std::string>& contents) {
  uint64_t budget = kMaxDiffContextLines;
  bool stopped = false;
  auto& files = *patch.artifact.mutable_files();
  for (const ContextRead& read : PlanContextReads(patch)) {
    if (stopped) return;
    const size_t index = read.file_index;
    const auto content_of = contents.find(index);
    if (content_of == contents.end()) continue;
    const std::string& content = content_of->second;
    DiffFile& file = files[static_cast<int>(index)];
    const PatchFileFacts& facts = patch.facts[index];
    if (!ContentMatchesFile(file, facts.new_blob_id, content)) continue;
    int64_t limit_after_last = std::numeric_limits<int64_t>::max();
    if (facts.first_dropped_hunk_line) {
      limit_after_last = static_cast<int64_t>(
          std::min<uint64_t>(*facts.first_dropped_hunk_line, uint64_t{1} << 40));
    }
    const bool last_read = index + 1 == patch.files_read;
    if (patch.output_cut && last_read) {
      limit_after_last = 0;  // the output stops somewhere after the last hunk read
    }
    ContextWriter(content, budget, stopped).Add(file, limit_after_last);
  }
}

}  // namespace rules::artifacts
