#pragma once

// What lets a coding CLI's live session serve turn after turn: the launch settings and the key
// that says whether the live session still fits, the fingerprints of the messages it has seen,
// and the input of a turn (the messages it has not seen as historical blocks, then the prompt).
//
// A fingerprint is the SHA-256 digest (hexadecimal) of one canonical JSON form of a message:
// {"Role", "Text", "Content"}. Fingerprints never leave the process.

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The longest a turn of a CLI back-end may take.
inline constexpr std::chrono::seconds kCLITurnLimit{600};
// How long a CLI may stay silent during a turn before the turn fails.
inline constexpr std::chrono::seconds kCLISilenceLimit{180};

inline constexpr std::string_view kCLIHistoricalPrefix = "Historical Direri message (";
inline constexpr std::string_view kCLICurrentTurn = "Current Direri turn:";

using Fingerprint = std::string;

// The fingerprint of one message; `content` may be null.
Fingerprint messageHash(std::string_view role, std::string_view text,
                        const entities::MultimodalContent* content);

// The launch key: the fields joined by one zero byte.
std::string cliLaunchKey(std::initializer_list<std::string_view> fields);
inline std::string_view cliFlag(bool on) { return on ? "true" : "false"; }

struct CLISystemPromptAndDirectory {
  std::string system_prompt;
  std::string directory;
};

// The system prompt (the prompt's own text; else, with a document id, that document's content
// from `documents`) and the working folder (`working_directory`, else the process's current
// one). "resolve system prompt: %w" when the document cannot be had; a failure to read the
// current folder is returned as it is.
base::Result<CLISystemPromptAndDirectory> cliSystemPromptAndDirectory(
    const base::Context& ctx, const entities::LLMConversation& conversation,
    zeru::DocumentsService* documents, std::string_view working_directory);

// Appends the CLI's own blocks for one message (its text when not blank, then its attachments)
// to `blocks`, a JSON array.
using CLIBlockConverter = std::function<base::Result<void>(
    nlohmann::json& blocks, std::string_view text, const entities::MultimodalContent* content)>;

// What the live session has seen: the launch key it was started with, the fingerprints of the
// step messages of the last successful turn (`history`), and the last turn's prompt and answer
// (`pending`, at most two), which the session holds but the caller adds to the step messages
// only afterwards.
class CLISessionState {
 public:
  // The fingerprints of `messages`, in order.
  static std::vector<Fingerprint> Fingerprints(const std::vector<entities::ChatMessage>& messages);

  // Whether the live session can go on with `key` and these fingerprints: the same key, and the
  // fingerprints begin with `history`.
  bool Continues(std::string_view key, const std::vector<Fingerprint>& fingerprints) const;

  // The input of one turn: for every step message after the history, unless it is the next
  // message the session already holds (`pending`, taken off as it matches), a text block
  // "Historical Direri message (<role>):" followed by the message's own blocks; then, when
  // anything came before, a "Current Direri turn:" block, then the prompt's blocks. Fails with
  // `no_input` when the prompt gives no block. Consumes matched `pending` entries.
  base::Result<nlohmann::json> BuildInput(const std::vector<entities::ChatMessage>& messages,
                                          const std::vector<Fingerprint>& fingerprints,
                                          std::string_view prompt_text,
                                          const entities::MultimodalContent* prompt_content,
                                          const CLIBlockConverter& convert,
                                          std::string_view no_input);

  // After a successful turn: the history becomes `fingerprints`; the prompt (as "user") and the
  // answer (as "virir") are added to `pending`, of which the last two stay.
  void Succeeded(std::vector<Fingerprint> fingerprints, std::string_view prompt_text,
                 const entities::MultimodalContent* prompt_content, std::string_view answer);

  // What a closed session leaves: no history, nothing pending; the key stays.
  void Clear();

  const std::string& key() const { return key_; }
  void set_key(std::string key) { key_ = std::move(key); }
  const std::vector<Fingerprint>& history() const { return history_; }
  const std::vector<Fingerprint>& pending() const { return pending_; }

 private:
  std::string key_;
  std::vector<Fingerprint> history_;
  std::vector<Fingerprint> pending_;
};

}  // namespace providers
