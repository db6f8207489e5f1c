#pragma once

#include <grpcpp/channel.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "llm/v1/llm_types.pb.h"
#include "schemas/services/client.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/serializers/llm.h"
#include "virir/internal/networking/zeru/access_token.h"
#include "virir/internal/networking/zeru/content_sealing.h"
#include "virir/internal/networking/zeru/session_media.h"

namespace zeru {

struct conversationContext;

// The agent's store of the messages each LLM request sends before its new one, so that a
// conversation can be read back later (a session restoring a checkpoint).
//
// For each history the server keeps one append-only context log under a context id that this
// process made; a save uploads only the messages the log does not hold yet (recognised by the
// SHA-256 of their deterministic encoding) and describes the conversation as spans of log
// positions. Without a history id, or once the server has answered that it has no context logs,
// the whole list is stored with the conversation instead.
//
// Before it is stored, a message is made to fit: attachments of 32 KiB or more go to session
// media, text beyond 1 MiB per message is cut out of its middle, and the message is sealed when
// the history is sealed.
//
// Safe to use from any number of threads: saves for one history run one at a time, saves for
// different histories in parallel. Content sealing and session media are not owned and may be
// null (nothing sealed, sealed messages not opened; attachments stay inline).
class ConversationsService {
 public:
  // Attachments of this many bytes or more are stored as media before a save.
  static constexpr std::int64_t kInlineLimit = 32'768;
  // The largest encoded message that is stored as it is.
  static constexpr std::size_t kMaxMessageBytes = 1'048'576;
  // The most message bytes one append carries (a larger single message travels alone).
  static constexpr std::size_t kMaxBatchBytes = 3'145'728;
  // Messages asked for per page when reading back.
  static constexpr std::uint32_t kPageSize = 200;

  ConversationsService(std::shared_ptr<grpc::ChannelInterface> channel,
                       std::shared_ptr<AccessToken> token, ContentSealing* sealing = nullptr,
                       SessionMedia* sessionMedia = nullptr);
  ~ConversationsService();

  ConversationsService(const ConversationsService&) = delete;
  ConversationsService& operator=(const ConversationsService&) = delete;

  // Stores `messages` as the previous messages of `conversationID`. Errors: those of media and
  // of the sealing decision unchanged; "seal a context message: %w"; "encode context message:
  // %w"; a failed append unchanged (one FAILED_PRECONDITION starts a new log and is tried once
  // more); "context log %s has %d messages, expected %d; starting a new log"; "failed to create
  // previous messages: %w".
  base::Result<void> SaveContext(const base::Context& ctx, const std::string& historyID,
                                 const std::string& conversationID,
                                 const std::vector<entities::LLMChatMessage>& messages);

  // Every stored previous message of `conversationID`, in order, opened when sealed. "failed to
  // get previous messages: %w", "open a previous message: %w", the opening-key error unchanged,
  // "failed to get previous messages: empty page at %d of %d".
  base::Result<std::vector<entities::LLMChatMessage>> GetPreviousMessages(
      const base::Context& ctx, const std::string& conversationID) const;

  // Set-up only, before the client is used: neither takes a lock.
  void SetSessionMedia(SessionMedia* sessionMedia) { sessionMedia_ = sessionMedia; }
  void SetContentSealing(ContentSealing* sealing) { sealing_ = sealing; }

 private:
  // One message made to fit for storing.
  base::Result<llm::v1::LLMChatMessage> contextMessage(const base::Context& ctx,
                                                       const std::string& historyID,
                                                       const entities::LLMChatMessage& message);
  base::Result<void> createPreviousMessages(const base::Context& ctx,
                                            const std::string& conversationID,
                                            const std::vector<llm::v1::LLMChatMessage>& messages);
  // Appends what the log lacks and records the conversation as spans; the log's lock is held.
  base::Result<void> saveContext(const base::Context& ctx, conversationContext& log,
                                 const std::string& historyID, const std::string& conversationID,
                                 const std::vector<llm::v1::LLMChatMessage>& messages);
  std::shared_ptr<conversationContext> contextOf(const std::string& historyID);

  services::Client client_;
  std::shared_ptr<AccessToken> accessToken_;
  serializers::LLMSerializer serializer_;
  SessionMedia* sessionMedia_;
  ContentSealing* sealing_;
  std::mutex mu_;  // guards contexts_
  std::map<std::string, std::shared_ptr<conversationContext>, std::less<>> contexts_;
  // Set once the server has answered that it keeps no context logs: only whole lists from then.
  std::atomic<bool> listsOnly_{false};
};

// The text with its middle replaced by "\n\n[<n> bytes cut to fit the saved context]\n\n",
// keeping about `keep` bytes split between head and tail and never splitting a UTF-8 character.
// A text of at most `keep` bytes is returned whole.
std::string cutMiddle(std::string_view text, std::size_t keep);

// Cuts the longest text of the message (its content or a text part; the earlier one on a tie)
// until the encoded message is at most ConversationsService::kMaxMessageBytes, or no text is
// left to cut.
void truncateContextMessage(llm::v1::LLMChatMessage& message);

// The number of messages in each batch of an append, in order: a batch ends before the message
// that would bring it over ConversationsService::kMaxBatchBytes (a larger message travels
// alone). Always at least one batch, possibly of none.
std::vector<std::size_t> contextBatches(std::span<const std::size_t> encodedSizes);

}  // namespace zeru
