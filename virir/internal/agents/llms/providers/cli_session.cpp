#include "virir/internal/agents/llms/providers/cli_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/go_format.h"
#include "schemas/rules/media/sha256_hex.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/networking/zeru/documents_service.h"

namespace providers {

Fingerprint messageHash(std::string_view role, std::string_view text,
                        const entities::MultimodalContent* content) {
  std::string form =
      "{\"Role\":" + base::JsonQuote(role) + ",\"Text\":" + base::JsonQuote(text) + ",\"Content\":";
  if (content == nullptr) {
    form += "null";
  } else if (base::Result<std::string> encoded = entities::json::Marshal(*content)) {
    form += *encoded;
  } else {
    // Content that has no JSON form still has a fingerprint of its own: the reason, which is
    // the same every time.
    form += base::JsonQuote("unencodable: " + encoded.error().message());
  }
  form += '}';
  return rules::media::Sha256Hex(form);
}

std::string cliLaunchKey(std::initializer_list<std::string_view> fields) {
  std::string key;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) key += '\0';
    first = false;
    key += field;
  }
  return key;
}

base::Result<CLISystemPromptAndDirectory> cliSystemPromptAndDirectory(
    const base::Context& ctx, const entities::LLMConversation& conversation,
    zeru::DocumentsService* documents, std::string_view working_directory) {
  CLISystemPromptAndDirectory out;
  if (const entities::LLMPrompt* prompt = conversation.Prompt.get()) {
    if (!prompt->SystemPromptContent.empty()) {
      out.system_prompt = prompt->SystemPromptContent;
    } else if (!prompt->SystemPromptDocumentID.empty()) {
      if (documents == nullptr) {
        return std::unexpected(
            base::Error("resolve system prompt: no documents service to fetch the document"));
      }
      base::Result<entities::Document> document =
          documents->GetDocument(ctx, prompt->SystemPromptDocumentID);
      if (!document) return base::Wrap(document, "resolve system prompt");
      out.system_prompt = document->Content;
    }
  }
  if (!working_directory.empty()) {
    out.directory = std::string(working_directory);
  } else {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
      return std::unexpected(base::Error(std::string("getwd: ") + std::strerror(errno)));
    }
    out.directory = buffer;
  }
  return out;
}

std::vector<Fingerprint> CLISessionState::Fingerprints(
    const std::vector<entities::ChatMessage>& messages) {
  std::vector<Fingerprint> out;
  out.reserve(messages.size());
  for (const entities::ChatMessage& message : messages) {
    out.push_back(messageHash(message.Role, message.Content, message.MultimodalContent.get()));
  }
  return out;
}

bool CLISessionState::Continues(std::string_view key,
                                const std::vector<Fingerprint>& fingerprints) const {
  if (key != key_ || fingerprints.size() < history_.size()) return false;
  for (std::size_t i = 0; i < history_.size(); ++i) {
    if (fingerprints[i] != history_[i]) return false;
  }
  return true;
}

base::Result<nlohmann::json> CLISessionState::BuildInput(
    const std::vector<entities::ChatMessage>& messages,
    const std::vector<Fingerprint>& fingerprints, std::string_view prompt_text,
    const entities::MultimodalContent* prompt_content, const CLIBlockConverter& convert,
    std::string_view no_input) {
  nlohmann::json blocks = nlohmann::json::array();
  for (std::size_t i = std::min(history_.size(), messages.size()); i < messages.size(); ++i) {
    if (!pending_.empty() && pending_.front() == fingerprints[i]) {
      pending_.erase(pending_.begin());
      continue;
    }
    const entities::ChatMessage& message = messages[i];
    blocks.push_back(
        {{"type", "text"}, {"text", std::string(kCLIHistoricalPrefix) + message.Role + "):"}});
    if (base::Result<void> added =
            convert(blocks, message.Content, message.MultimodalContent.get());
        !added) {
      return std::unexpected(added.error());
    }
  }
  nlohmann::json prompt = nlohmann::json::array();
  if (base::Result<void> added = convert(prompt, prompt_text, prompt_content); !added) {
    return std::unexpected(added.error());
  }
  if (prompt.empty()) return std::unexpected(base::Error(std::string(no_input)));
  if (!blocks.empty()) blocks.push_back({{"type", "text"}, {"text", kCLICurrentTurn}});
  for (nlohmann::json& block : prompt) blocks.push_back(std::move(block));
  return blocks;
}

void CLISessionState::Succeeded(std::vector<Fingerprint> fingerprints, std::string_view prompt_text,
                                const entities::MultimodalContent* prompt_content,
                                std::string_view answer) {
  history_ = std::move(fingerprints);
  pending_.push_back(messageHash("user", prompt_text, prompt_content));
  pending_.push_back(messageHash("virir", answer, nullptr));
  while (pending_.size() > 2) pending_.erase(pending_.begin());
}

void CLISessionState::Clear() {
  history_.clear();
  pending_.clear();
}

}  // namespace providers
