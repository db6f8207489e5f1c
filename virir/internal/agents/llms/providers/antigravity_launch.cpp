#include "virir/internal/agents/llms/providers/antigravity_launch.h"

#include "base/base64.h"
#include "base/text.h"
#include "virir/internal/agents/llms/providers/cli_attachments.h"
#include "virir/internal/agents/llms/providers/cli_session.h"
#include "virir/internal/utils/acp/wire.h"

namespace providers {

std::string AntigravityLaunch::Key() const {
  return cliLaunchKey({model_name, directory, system_prompt, thinking_level, cliFlag(web_search)});
}

std::string AntigravityLaunch::SessionSystemPrompt() const {
  std::string text;
  if (!system_prompt.empty()) text = system_prompt + "\n\n";
  text += web_search ? kAntigravityToolsWithSearch : kAntigravityToolsOff;
  return text;
}

base::Result<AntigravityLaunch> resolveAntigravityLaunch(
    const base::Context& ctx, const entities::LLMConversation& conversation,
    zeru::DocumentsService* documents, std::string_view working_directory) {
  base::Result<CLISystemPromptAndDirectory> prompt_and_directory =
      cliSystemPromptAndDirectory(ctx, conversation, documents, working_directory);
  if (!prompt_and_directory) return std::unexpected(prompt_and_directory.error());
  AntigravityLaunch launch;
  launch.system_prompt = std::move(prompt_and_directory->system_prompt);
  launch.directory = std::move(prompt_and_directory->directory);
  if (const entities::LLMModel* chosen = conversation.Model.get()) {
    launch.model = chosen->Model.get();
    if (launch.model != nullptr) launch.model_name = launch.model->RawModelName;
    const entities::ModelParams params = chosen->GetModelParams();
    launch.thinking_level = base::AsciiLower(base::TrimSpace(params.ThinkingLevel));
    launch.web_search = params.WebSearchEnabled();
  }
  return launch;
}

base::Result<void> appendAntigravityBlocks(const base::Context& ctx, nlohmann::json& blocks,
                                           std::string_view text,
                                           const entities::MultimodalContent* content,
                                           media::Resolver* resolver) {
  namespace wire = acp::wire;
  if (!base::TrimSpace(text).empty()) {
    blocks.push_back({{wire::kType, wire::kBlockText}, {wire::kText, std::string(text)}});
  }
  for (const entities::Ref<entities::AttachmentPart>& attachment :
       entities::MultimodalContent::AttachmentsOfKind(content, entities::ContentKind::kImage)) {
    if (!attachment) continue;
    base::Result<CLIAttachmentBytes> image = cliAttachmentBytes(
        ctx, *attachment, resolver,
        {"Antigravity requires uploaded or inline images", "resolve Antigravity image"});
    if (!image) return std::unexpected(image.error());
    if (base::Result<void> checked =
            cliCheckImage(*image, kAntigravityMaxImageBytes,
                          {"Antigravity image must be between 1 byte and 20 MiB",
                           "unsupported Antigravity image type"});
        !checked) {
      return checked;
    }
    blocks.push_back({{wire::kType, wire::kBlockImage},
                      {wire::kMimeType, image->mime_type},
                      {wire::kData, base::EncodeBase64(image->bytes)}});
  }
  return {};
}

base::Result<nlohmann::json> antigravityInput(const base::Context& ctx, std::string_view text,
                                              const entities::MultimodalContent* content,
                                              media::Resolver* resolver) {
  nlohmann::json blocks = nlohmann::json::array();
  if (base::Result<void> added = appendAntigravityBlocks(ctx, blocks, text, content, resolver);
      !added) {
    return std::unexpected(added.error());
  }
  return blocks;
}

}  // namespace providers
