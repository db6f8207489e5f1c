#pragma once

// What an Antigravity session is started with and what a turn sends it: the launch settings and
// their key, the instruction that keeps the CLI's own tools off, and the prompt's content blocks
// (text, then images).

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

// The model a session falls back to when the account's plan lacks the requested one.
inline constexpr std::string_view kAntigravityFallbackModel = "gemini-4-hydrogen";
// The largest image a turn sends.
inline constexpr std::size_t kAntigravityMaxImageBytes = 20 << 20;

inline constexpr std::string_view kAntigravityToolsWithSearch =
    "Of your built-in tools, only web search is on in this conversation: search when it helps and "
    "cite the pages you use, but don't call built-in tools to run commands, read or edit files. "
    "Searches run one after another while the user waits, so start with the search most likely to "
    "answer the question and search again when the results leave something the answer needs; a "
    "simple fact usually takes one search. Tasks you write in your reply as the instructions above "
    "describe, such as toon task blocks, are how you act here, and are not built-in tools.";
inline constexpr std::string_view kAntigravityToolsOff =
    "Your built-in tools are off in this conversation: don't call them to run commands, read or "
    "edit files, or browse. Tasks you write in your reply as the instructions above describe, such "
    "as toon task blocks, are how you act here, and are not built-in tools. Otherwise answer from "
    "the conversation and your own knowledge.";
// Sent once after a turn whose answer was empty because the CLI's requests were declined.
inline constexpr std::string_view kAntigravityRetryPrompt =
    "Tools aren't available in this conversation. Answer the request above directly without "
    "them.";

struct AntigravityLaunch {
  const entities::Model* model = nullptr;  // the catalogue model; may be absent
  std::string model_name;                  // its raw name
  std::string system_prompt;               // the conversation's, without the tool instruction
  std::string directory;
  std::string thinking_level;  // trimmed, lower-cased
  bool web_search = false;

  // The launch key: model name, directory, system prompt, thinking level, web search.
  std::string Key() const;
  // What the session appends to the CLI's system prompt: the conversation's system prompt and
  // a blank line when there is one, then the tool instruction for the web-search setting.
  std::string SessionSystemPrompt() const;
};

// The launch settings of `conversation` (errors of the system prompt and folder unchanged).
base::Result<AntigravityLaunch> resolveAntigravityLaunch(
    const base::Context& ctx, const entities::LLMConversation& conversation,
    zeru::DocumentsService* documents, std::string_view working_directory);

// Appends the blocks of one message to `blocks`: a text block when `text` is not blank, then
// an image block for every image attachment (other kinds are left out). "Antigravity requires
// uploaded or inline images", "resolve Antigravity image: %w", "Antigravity image must be
// between 1 byte and 20 MiB", "unsupported Antigravity image type %q".
base::Result<void> appendAntigravityBlocks(const base::Context& ctx, nlohmann::json& blocks,
                                           std::string_view text,
                                           const entities::MultimodalContent* content,
                                           media::Resolver* resolver);

// The blocks of one message, as a JSON array.
base::Result<nlohmann::json> antigravityInput(const base::Context& ctx, std::string_view text,
                                              const entities::MultimodalContent* content,
                                              media::Resolver* resolver);

}  // namespace providers
