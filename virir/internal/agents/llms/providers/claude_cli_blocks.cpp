#include "virir/internal/agents/llms/providers/claude_cli_blocks.h"

#include <string>

#include "base/base64.h"
#include "base/text.h"
#include "virir/internal/agents/llms/providers/claude_cli_wire.h"
#include "virir/internal/agents/llms/providers/cli_attachments.h"

namespace providers {
namespace {

namespace wire = claude_cli_wire;

constexpr std::string_view kPDFType = "application/pdf";

nlohmann::json Base64Source(std::string_view media_type, std::string_view bytes) {
  return {{"type", wire::kSourceBase64},
          {"media_type", media_type},
          {"data", base::EncodeBase64(bytes)}};
}

}  // namespace

base::Result<void> cliBlocks(const base::Context& ctx, nlohmann::json& blocks,
                             std::string_view text, const entities::MultimodalContent* content,
                             media::Resolver* resolver) {
  if (!base::TrimSpace(text).empty()) {
    blocks.push_back({{"type", wire::kBlockText}, {"text", text}});
  }
  static constexpr CLIAttachmentTexts kTexts{
      .missing = "Claude Code requires uploaded or inline attachments",
      .resolve_failed = "resolve Claude attachment"};
  for (const entities::Ref<entities::AttachmentPart>& attachment :
       entities::MultimodalContent::ModelParts(content)) {
    if (!attachment) continue;
    base::Result<CLIAttachmentBytes> bytes = cliAttachmentBytes(ctx, *attachment, resolver, kTexts);
    if (!bytes) return std::unexpected(bytes.error());
    if (attachment->IsPDF()) {
      if (bytes->bytes.empty() || bytes->bytes.size() > kClaudeCLIMaxPDFBytes) {
        return base::Fail("Claude PDF must be between 1 byte and " +
                          std::to_string(kClaudeCLIMaxPDFBytes >> 20) + " MiB");
      }
      blocks.push_back(
          {{"type", wire::kBlockDocument}, {"source", Base64Source(kPDFType, bytes->bytes)}});
      continue;
    }
    static constexpr CLIImageTexts kImageTexts{
        .size = "Claude image must be between 1 byte and 5 MiB",
        .type = "unsupported Claude image type"};
    if (base::Result<void> checked = cliCheckImage(*bytes, kClaudeCLIMaxImageBytes, kImageTexts);
        !checked) {
      return checked;
    }
    blocks.push_back(
        {{"type", wire::kBlockImage}, {"source", Base64Source(bytes->mime_type, bytes->bytes)}});
  }
  return {};
}

}  // namespace providers
