// Reads any bytes as a patch, then runs every later step over the result: context from content
// made of the same bytes, spans from a tokenizer that marks every word, and the summary.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "schemas/rules/artifacts/artifact_summary.h"
#include "schemas/rules/artifacts/diff_context.h"
#include "schemas/rules/artifacts/diff_parse.h"
#include "schemas/rules/artifacts/diff_syntax.h"

namespace {

std::optional<std::vector<common::v1::SyntaxTokenSpan>> MarkWords(std::string_view,
                                                                  std::string_view text) {
  std::vector<common::v1::SyntaxTokenSpan> spans;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    common::v1::SyntaxTokenSpan& span = spans.emplace_back();
    span.set_start_utf8(static_cast<uint32_t>(start));
    span.set_length_utf8(static_cast<uint32_t>(end - start));
    span.set_kind("name");
    at = end;
  }
  return spans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto patch = rules::artifacts::ReadPatch(input);
  if (!patch) return 0;
  // Offer each planned file the part of the input after its first line feed as content; it is
  // checked like any content read from a repository.
  std::map<size_t, std::string> contents;
  const size_t newline = input.find('\n');
  for (const auto& read : rules::artifacts::PlanContextReads(*patch)) {
    contents[read.file_index] =
        std::string(newline == std::string_view::npos ? input : input.substr(newline + 1));
  }
  rules::artifacts::AddContext(*patch, contents);
  for (auto& file : *patch->artifact.mutable_files()) {
    rules::artifacts::AddFileSyntax(file, "go", MarkWords);
  }
  std::string bytes;
  if (!patch->artifact.SerializeToString(&bytes)) __builtin_trap();
  common::v1::Artifact artifact;
  *artifact.mutable_diff() = patch->artifact;
  const common::v1::Artifact summary = rules::artifacts::ArtifactSummary(artifact, "media");
  for (const auto& file : summary.diff().files()) {
    if (!file.hunks().empty()) __builtin_trap();
  }
  return 0;
}
