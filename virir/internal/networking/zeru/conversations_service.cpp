#include "virir/internal/networking/zeru/conversations_service.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <utility>

#include "llm/v1/llm_api.grpc.pb.h"
#include "schemas/rules/sealing/context_message_sealing.h"
#include "schemas/rules/sealing/sealed_content.h"
#include "virir/core/grpc/status_error.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace {

namespace lv1 = llm::v1;

using Digest = std::array<unsigned char, 32>;

// Room left in a cut message for the marker: 1 MiB minus 128 bytes.
constexpr std::size_t kCutTarget = ConversationsService::kMaxMessageBytes - 128;

base::Result<Digest> Sha256(std::string_view bytes) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return base::Fail("SHA-256 failed");
  }
  return digest;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The client's view of one history's context log on the server.
struct conversationContext {
  std::mutex mu;  // held for a whole save into this log
  std::string id;
  std::uint64_t length = 0;                 // messages the server holds in this log
  std::map<Digest, std::uint64_t> indexes;  // where each stored message lies

  // Starts a new log on the server: a new id, no messages.
  void reset() {
    id = core::ulid::Generate();
    length = 0;
    indexes.clear();
  }
};

namespace {

std::shared_ptr<conversationContext> newConversationContext() {
  auto log = std::make_shared<conversationContext>();
  log->reset();
  return log;
}

}  // namespace

std::string cutMiddle(std::string_view text, std::size_t keep) {
  if (keep >= text.size()) return std::string(text);
  std::size_t headEnd = keep / 2;
  while (headEnd > 0 && IsContinuationByte(text[headEnd])) --headEnd;
  std::size_t tailStart = text.size() - (keep - keep / 2);
  while (tailStart < text.size() && IsContinuationByte(text[tailStart])) ++tailStart;
  std::string out(text.substr(0, headEnd));
  out += fmt::format("\n\n[{} bytes cut to fit the saved context]\n\n", tailStart - headEnd);
  out += text.substr(tailStart);
  return out;
}

void truncateContextMessage(lv1::LLMChatMessage& message) {
  for (;;) {
    const std::size_t size = message.ByteSizeLong();
    if (size <= ConversationsService::kMaxMessageBytes) return;

    std::string* longest = message.content().empty() ? nullptr : message.mutable_content();
    if (message.has_multimodal_content()) {
      for (common::v1::ContentPart& part : *message.mutable_multimodal_content()->mutable_parts()) {
        if (part.has_text() && part.text().size() > (longest ? longest->size() : 0)) {
          longest = part.mutable_text();
        }
      }
    }
    if (longest == nullptr) return;

    const std::size_t excess = size - kCutTarget;
    const std::size_t keep = longest->size() > excess ? longest->size() - excess : 0;
    std::string cut = cutMiddle(*longest, keep);
    if (cut.size() >= longest->size()) return;
    *longest = std::move(cut);
  }
}

std::vector<std::size_t> contextBatches(std::span<const std::size_t> encodedSizes) {
  std::vector<std::size_t> batches{0};
  std::size_t bytes = 0;
  for (const std::size_t size : encodedSizes) {
    if (batches.back() > 0 && bytes + size > ConversationsService::kMaxBatchBytes) {
      batches.push_back(0);
      bytes = 0;
    }
    ++batches.back();
    bytes += size;
  }
  return batches;
}

ConversationsService::ConversationsService(std::shared_ptr<grpc::ChannelInterface> channel,
                                           std::shared_ptr<AccessToken> token,
                                           ContentSealing* sealing, SessionMedia* sessionMedia)
    : client_(services::MakeClient<lv1::LLMConversationAPI>(std::move(channel))),
      accessToken_(std::move(token)),
      sessionMedia_(sessionMedia),
      sealing_(sealing) {}

ConversationsService::~ConversationsService() = default;

base::Result<lv1::LLMChatMessage> ConversationsService::contextMessage(
    const base::Context& ctx, const std::string& historyID,
    const entities::LLMChatMessage& message) {
  lv1::LLMChatMessage out =
      serializer_.LLMChatMessageToProto(&message).value_or(lv1::LLMChatMessage());
  google::protobuf::Message* const messages[] = {&out};

  if (sessionMedia_ != nullptr) {
    if (auto prepared = sessionMedia_->Prepare(ctx, historyID, kInlineLimit, false, messages);
        !prepared) {
      return std::unexpected(prepared.error());
    }
  }
  if (out.ByteSizeLong() > kMaxMessageBytes) {
    // Every attachment leaves the message, then the text is cut.
    if (sessionMedia_ != nullptr) {
      if (auto prepared = sessionMedia_->Prepare(ctx, historyID, 1, false, messages); !prepared) {
        return std::unexpected(prepared.error());
      }
    }
    truncateContextMessage(out);
  }

  auto keyring = keysFor(sealing_, ctx, historyID, false);
  if (!keyring) return std::unexpected(keyring.error());
  if (!*keyring) return out;
  auto sealed =
      rules::sealing::SealContextMessage(out, **keyring, rules::sealing::NonceSource::Derived());
  if (!sealed) return base::Wrap(sealed, "seal a context message");
  return std::move(*sealed);
}

std::shared_ptr<conversationContext> ConversationsService::contextOf(const std::string& historyID) {
  std::lock_guard lock(mu_);
  auto [found, inserted] = contexts_.try_emplace(historyID);
  if (inserted) found->second = newConversationContext();
  return found->second;
}

base::Result<void> ConversationsService::SaveContext(
    const base::Context& ctx, const std::string& historyID, const std::string& conversationID,
    const std::vector<entities::LLMChatMessage>& messages) {
  std::vector<lv1::LLMChatMessage> prepared;
  prepared.reserve(messages.size());
  for (const entities::LLMChatMessage& message : messages) {
    auto fitted = contextMessage(ctx, historyID, message);
    if (!fitted) return std::unexpected(fitted.error());
    prepared.push_back(std::move(*fitted));
  }

  if (historyID.empty() || listsOnly_.load()) {
    return createPreviousMessages(ctx, conversationID, prepared);
  }

  const std::shared_ptr<conversationContext> log = contextOf(historyID);
  std::lock_guard lock(log->mu);
  auto saved = saveContext(ctx, *log, historyID, conversationID, prepared);
  if (saved) return saved;
  switch (core::grpc::CodeOf(saved.error()).value_or(grpc::StatusCode::OK)) {
    case grpc::StatusCode::FAILED_PRECONDITION:
      log->reset();
      return saveContext(ctx, *log, historyID, conversationID, prepared);
    case grpc::StatusCode::UNIMPLEMENTED:
      listsOnly_.store(true);
      return createPreviousMessages(ctx, conversationID, prepared);
    default:
      return saved;
  }
}

base::Result<void> ConversationsService::createPreviousMessages(
    const base::Context& ctx, const std::string& conversationID,
    const std::vector<lv1::LLMChatMessage>& messages) {
  lv1::CreatePreviousMessagesRequest request;
  request.set_conversation_id(conversationID);
  for (const lv1::LLMChatMessage& message : messages) *request.add_previous_messages() = message;
  auto response = Call<lv1::CreatePreviousMessagesResponse>(client_, "CreatePreviousMessages",
                                                            request, ctx, *accessToken_);
  if (!response) return base::Wrap(response, "failed to create previous messages");
  return {};
}

base::Result<void> ConversationsService::saveContext(
    const base::Context& ctx, conversationContext& log, const std::string& historyID,
    const std::string& conversationID, const std::vector<lv1::LLMChatMessage>& messages) {
  struct newMessage {
    const lv1::LLMChatMessage* message;
    Digest digest;
  };
  std::map<Digest, std::uint64_t> pending;
  std::vector<newMessage> fresh;
  std::vector<std::size_t> sizes;
  std::vector<lv1::ContextSpan> spans;

  for (const lv1::LLMChatMessage& message : messages) {
    auto encoded = rules::sealing::SerializeDeterministic(message);
    if (!encoded) return base::Wrap(encoded, "encode context message");
    auto digest = Sha256(*encoded);
    if (!digest) return base::Wrap(digest, "encode context message");

    std::uint64_t position = 0;
    if (auto stored = log.indexes.find(*digest); stored != log.indexes.end()) {
      position = stored->second;
    } else if (auto waiting = pending.find(*digest); waiting != pending.end()) {
      position = waiting->second;
    } else {
      position = log.length + fresh.size();
      pending.emplace(*digest, position);
      fresh.push_back({&message, *digest});
      sizes.push_back(encoded->size());
    }

    if (!spans.empty() && spans.back().start() + spans.back().count() == position) {
      spans.back().set_count(spans.back().count() + 1);
    } else {
      lv1::ContextSpan& span = spans.emplace_back();
      span.set_start(position);
      span.set_count(1);
    }
  }

  const std::vector<std::size_t> batches = contextBatches(sizes);
  std::size_t next = 0;
  for (std::size_t b = 0; b < batches.size(); ++b) {
    lv1::SaveConversationContextRequest request;
    request.set_context_id(log.id);
    request.set_history_id(historyID);
    request.set_append_at(log.length);
    for (std::size_t i = next; i < next + batches[b]; ++i) {
      *request.add_messages() = *fresh[i].message;
    }
    if (b + 1 == batches.size()) {
      request.set_conversation_id(conversationID);
      for (const lv1::ContextSpan& span : spans) *request.add_previous_messages() = span;
    }

    auto response = Call<lv1::SaveConversationContextResponse>(client_, "SaveConversationContext",
                                                               request, ctx, *accessToken_);
    if (!response) return std::unexpected(response.error());

    for (std::size_t i = next; i < next + batches[b]; ++i) {
      log.indexes[fresh[i].digest] = log.length++;
    }
    next += batches[b];
    if (response->length() != log.length) {
      const std::string oldID = log.id;
      const std::uint64_t expected = log.length;
      log.reset();
      return base::Fail(
          fmt::format("context log {} has {} messages, expected {}; starting a new log", oldID,
                      response->length(), expected));
    }
  }
  return {};
}

base::Result<std::vector<entities::LLMChatMessage>> ConversationsService::GetPreviousMessages(
    const base::Context& ctx, const std::string& conversationID) const {
  std::vector<entities::LLMChatMessage> out;
  std::uint32_t offset = 0;
  for (;;) {
    lv1::GetPreviousMessagesRequest request;
    request.set_conversation_id(conversationID);
    request.set_offset(offset);
    request.set_limit(kPageSize);
    auto response = Call<lv1::GetPreviousMessagesResponse>(client_, "GetPreviousMessages", request,
                                                           ctx, *accessToken_);
    if (!response) return base::Wrap(response, "failed to get previous messages");

    for (const lv1::LLMChatMessage& message : response->previous_messages()) {
      const lv1::LLMChatMessage* readable = &message;
      lv1::LLMChatMessage opened;
      if (message.has_sealed()) {
        auto keyring = openingKeys(sealing_, ctx);
        if (!keyring) return std::unexpected(keyring.error());
        auto open = rules::sealing::OpenContextMessage(message, **keyring);
        if (!open) return base::Wrap(open, "open a previous message");
        opened = std::move(*open);
        readable = &opened;
      }
      if (auto entity = serializer_.LLMChatMessageFromProto(readable)) {
        out.push_back(std::move(*entity));
      }
    }

    if (!response->has_more()) return out;
    offset += static_cast<std::uint32_t>(response->previous_messages_size());
    if (response->previous_messages_size() == 0) {
      return base::Fail(fmt::format("failed to get previous messages: empty page at {} of {}",
                                    offset, response->total_count()));
    }
  }
}

}  // namespace zeru
