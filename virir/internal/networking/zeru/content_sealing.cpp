#include "virir/internal/networking/zeru/content_sealing.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

#include "base/text.h"
#include "histories/v1/histories_api.grpc.pb.h"
#include "schemas/rules/sealing/coding_event_sealing.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "schemas/rules/sealing/live_sealing.h"
#include "schemas/rules/sealing/live_sealing_policy.h"
#include "schemas/rules/sealing/sealed_content.h"
#include "schemas/rules/users/content_encryption.h"
#include "schemas/rules/users/keyring.h"
#include "users/v1/users_api.grpc.pb.h"
#include "virir/core/grpc/status_error.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {
namespace {

using pubsub::v1::ChannelEvent;
using pubsub::v1::SessionHistoryItem;

constexpr std::string_view kKeyringRefused =
    "this session's content is encrypted, and this Mac has no content key for it; unlock "
    "content encryption in Direri settings";
constexpr std::string_view kNoContentSealing =
    "this session's content is encrypted, and this process has no content key for it";
constexpr std::string_view kCannotOpenLive =
    "Skipping the sealed channel messages this process cannot open";

void WriteToStandardError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

template <typename Items>
std::string FirstUserInput(const Items& items) {
  for (const SessionHistoryItem& item : items) {
    if (!item.has_user_input()) continue;
    const std::string_view feedback = base::TrimSpace(item.user_input().input_intent().feedback());
    if (!feedback.empty()) return std::string(feedback);
  }
  return {};
}

}  // namespace

base::Result<rules::sealing::Keyring> NewKeyring(const users::v1::ContentKeyring& keyring) {
  if (auto valid = rules::users::ValidateKeyring(keyring); !valid) {
    return std::unexpected(valid.error());
  }
  rules::sealing::Keyring built;
  for (const users::v1::ContentKey& key : keyring.keys()) {
    if (auto added = built.Add(key.epoch(), key.key()); !added) {
      return std::unexpected(added.error());
    }
  }
  return built;
}

ContentSealing::ContentSealing(std::shared_ptr<grpc::ChannelInterface> channel,
                               std::shared_ptr<AccessToken> token, KeyringSource request_keyring,
                               std::shared_ptr<const base::Clock> clock, WarningSink warn)
    : users_(services::MakeClient<users::v1::UsersAPI>(channel)),
      histories_(services::MakeClient<histories::v1::HistoriesAPI>(std::move(channel))),
      token_(std::move(token)),
      request_keyring_(std::move(request_keyring)),
      clock_(clock ? std::move(clock) : base::Clock::Real()),
      warn_(warn ? std::move(warn) : WarningSink(WriteToStandardError)) {}

base::Result<SharedKeyring> ContentSealing::keys(const base::Context& ctx) {
  std::unique_lock lock(keyring_mutex_);
  // One request at a time: later callers wait for it and share its keyring or its refusal.
  if (!ctx.Wait(keyring_cv_, lock, [&] { return !keyring_asking_; })) {
    return std::unexpected(*ctx.Err());
  }
  if (keyring_) return keyring_;
  if (keyring_refused_ && clock_->Now() - keyring_asked_ < kRefusalLifetime) {
    return std::unexpected(*keyring_refused_);
  }

  keyring_asking_ = true;
  lock.unlock();
  base::Result<std::string> bytes = request_keyring_(ctx);
  base::Result<SharedKeyring> result;
  if (!bytes) {
    result = std::unexpected(bytes.error().Wrap(kKeyringRefused));
  } else if (auto parsed = rules::users::ParseKeyring(*bytes); !parsed) {
    result = std::unexpected(parsed.error().Wrap("read the content keys"));
  } else if (auto built = NewKeyring(*parsed); !built) {
    result = std::unexpected(built.error().Wrap("read the content keys"));
  } else {
    result = std::make_shared<const rules::sealing::Keyring>(std::move(*built));
  }
  lock.lock();
  keyring_asking_ = false;
  keyring_asked_ = clock_->Now();
  if (!bytes) {
    keyring_refused_ = result.error();
  } else {
    keyring_refused_.reset();
    if (result) keyring_ = *result;
  }
  lock.unlock();
  keyring_cv_.notify_all();
  return result;
}

base::Result<bool> ContentSealing::seals(const base::Context& ctx, const std::string& history_id,
                                         bool first_save) {
  if (!history_id.empty() && !first_save) {
    histories::v1::GetHistoryRequest request;
    request.set_history_id(history_id);
    auto history =
        Call<histories::v1::GetHistoryResponse>(histories_, "GetHistory", request, ctx, *token_);
    if (history) return history->history().sealed();
    if (core::grpc::CodeOf(history.error()) != grpc::StatusCode::NOT_FOUND) {
      return std::unexpected(history.error().Wrap(
          fmt::format("failed to read whether history {} is sealed", history_id)));
    }
  }
  const users::v1::GetContentEncryptionRequest request;
  auto answer = Call<users::v1::GetContentEncryptionResponse>(users_, "GetContentEncryption",
                                                              request, ctx, *token_);
  const grpc::StatusCode code =
      answer ? grpc::StatusCode::OK
             : core::grpc::CodeOf(answer.error()).value_or(grpc::StatusCode::UNKNOWN);
  switch (rules::users::SealsNewSessions(
      code, answer ? *answer : users::v1::GetContentEncryptionResponse())) {
    case rules::users::SealingDecision::kSeal:
      return true;
    case rules::users::SealingDecision::kDoNotSeal:
      return false;
    case rules::users::SealingDecision::kCallFailed:
      break;
  }
  return std::unexpected(answer.error().Wrap("failed to read the account's content encryption"));
}

std::optional<bool> ContentSealing::CachedDecision(const std::string& history_id) {
  std::lock_guard lock(decisions_mutex_);
  const auto it = sealed_.find(history_id);
  if (it == sealed_.end()) return std::nullopt;
  if (history_id.empty() && rules::sealing::AccountAnswerExpired(account_asked_, clock_->Now())) {
    return std::nullopt;
  }
  return it->second;
}

base::Result<bool> ContentSealing::Decide(const base::Context& ctx, const std::string& history_id,
                                          bool first_save) {
  if (auto cached = CachedDecision(history_id)) return *cached;
  // Asked without the lock: two tasks may ask at once, and the later answer is kept.
  auto answer = seals(ctx, history_id, first_save);
  if (!answer) return answer;
  std::lock_guard lock(decisions_mutex_);
  sealed_[history_id] = *answer;
  if (history_id.empty()) account_asked_ = clock_->Now();
  return answer;
}

base::Result<SharedKeyring> ContentSealing::keysFor(const base::Context& ctx,
                                                    const std::string& history_id,
                                                    bool first_save) {
  auto sealed = Decide(ctx, history_id, first_save);
  if (!sealed) return std::unexpected(sealed.error());
  if (!*sealed) return SharedKeyring();
  return keys(ctx);
}

base::Result<bool> ContentSealing::Sealed(const base::Context& ctx, const std::string& history_id) {
  return Decide(ctx, history_id, false);
}

void ContentSealing::refused(const std::string& history_id, bool first_save,
                             const base::Error& error) {
  if (!first_save || core::grpc::CodeOf(error) != grpc::StatusCode::FAILED_PRECONDITION) return;
  std::lock_guard lock(decisions_mutex_);
  sealed_.erase(history_id);
}

base::Result<SharedKeyring> ContentSealing::openingKeys(const base::Context& ctx) {
  return keys(ctx);
}

base::Result<google::protobuf::RepeatedPtrField<SessionHistoryItem>> ContentSealing::openItems(
    const base::Context& ctx, std::string_view history_id,
    const google::protobuf::RepeatedPtrField<SessionHistoryItem>& items) {
  google::protobuf::RepeatedPtrField<SessionHistoryItem> opened;
  opened.Reserve(items.size());
  for (const SessionHistoryItem& item : items) {
    if (!item.has_sealed()) {
      *opened.Add() = item;
      continue;
    }
    auto keyring = openingKeys(ctx);
    if (!keyring) return std::unexpected(keyring.error());
    // The rule's error already reads "open history item %s: %w".
    auto open = rules::sealing::OpenHistoryItem(item, history_id, **keyring);
    if (!open) return std::unexpected(open.error());
    *opened.Add() = std::move(*open);
  }
  return opened;
}

base::Result<std::vector<SessionHistoryItem>> ContentSealing::openItems(
    const base::Context& ctx, std::string_view history_id,
    const std::vector<SessionHistoryItem>& items) {
  google::protobuf::RepeatedPtrField<SessionHistoryItem> field(items.begin(), items.end());
  auto opened = openItems(ctx, history_id, field);
  if (!opened) return std::unexpected(opened.error());
  return std::vector<SessionHistoryItem>(std::make_move_iterator(opened->begin()),
                                         std::make_move_iterator(opened->end()));
}

base::Result<pubsub::v1::CodingThreadEvent> ContentSealing::openEvent(
    const base::Context& ctx, const pubsub::v1::CodingThreadEvent& event) {
  if (!event.has_sealed()) return event;
  auto keyring = openingKeys(ctx);
  if (!keyring) return std::unexpected(keyring.error());
  // The rule's error already reads "open coding event %d: %w" (the event's sequence).
  return rules::sealing::OpenCodingThreadEvent(event, **keyring);
}

base::Result<ChannelEvent> ContentSealing::SealLive(const base::Context& ctx,
                                                    const std::string& history_id,
                                                    const ChannelEvent& event) {
  if (!event.has_message() || rules::sealing::AlwaysTravelsInClear(event.message())) {
    return event;
  }
  auto keyring = keysFor(ctx, history_id, false);
  if (!keyring) return std::unexpected(keyring.error());
  if (!*keyring) return event;
  return rules::sealing::SealChannelEvent(event, **keyring, rules::sealing::NonceSource::Derived());
}

std::optional<ChannelEvent> ContentSealing::OpenLive(const base::Context& ctx,
                                                     const std::string& history_id,
                                                     std::string_view /*own_channel_user_id*/,
                                                     const ChannelEvent& event) {
  if (!event.has_message()) return event;
  const pubsub::v1::ChannelMessage& message = event.message();

  // The sender id is only a claim of the payload, so it earns no exemption: the receiver rule
  // runs without this agent's own id.
  rules::sealing::ReceiverFacts facts;
  facts.receiver = rules::sealing::Receiver::kAgent;

  if (message.has_sealed()) {
    auto keyring = openingKeys(ctx);
    if (!keyring) {
      WarnOnce(live_refused_, fmt::format("{}: {}\n", kCannotOpenLive, keyring.error().message()));
      return std::nullopt;
    }
    facts.keyring = keyring->get();
    rules::sealing::Reception reception = rules::sealing::Receive(facts, event);
    if (reception.accepted) return std::move(reception.event);
    WarnOnce(live_refused_, reception.warning_text + "\n");
    return std::nullopt;
  }

  if (message.intent_case() == pubsub::v1::ChannelMessage::INTENT_NOT_SET ||
      rules::sealing::AlwaysTravelsInClear(message)) {
    return event;
  }
  auto sealed = Sealed(ctx, history_id);
  facts.session = !sealed   ? rules::sealing::SealingState::Unknown(sealed.error().message())
                  : *sealed ? rules::sealing::SealingState::Sealed()
                            : rules::sealing::SealingState::Clear();
  rules::sealing::Reception reception = rules::sealing::Receive(facts, event);
  if (reception.accepted) return std::move(reception.event);
  WarnOnce(live_stayed_sealed_, reception.warning_text + "\n");
  return std::nullopt;
}

void ContentSealing::WarnOnce(std::once_flag& guard, const std::string& line) {
  // The warnings quote peers and servers; standard error is read together with the
  // credential channel's output.
  std::call_once(guard, [&] { warn_(base::PrintableOutputLine(line)); });
}

base::Result<SharedKeyring> keysFor(ContentSealing* sealing, const base::Context& ctx,
                                    const std::string& history_id, bool first_save) {
  if (sealing == nullptr) return SharedKeyring();
  return sealing->keysFor(ctx, history_id, first_save);
}

base::Result<bool> Sealed(ContentSealing* sealing, const base::Context& ctx,
                          const std::string& history_id) {
  if (sealing == nullptr) return false;
  return sealing->Sealed(ctx, history_id);
}

void refused(ContentSealing* sealing, const std::string& history_id, bool first_save,
             const base::Error& error) {
  if (sealing != nullptr) sealing->refused(history_id, first_save, error);
}

base::Result<SharedKeyring> openingKeys(ContentSealing* sealing, const base::Context& ctx) {
  if (sealing == nullptr) return base::Fail(std::string(kNoContentSealing));
  return sealing->openingKeys(ctx);
}

base::Result<ChannelEvent> SealLive(ContentSealing* sealing, const base::Context& ctx,
                                    const std::string& history_id, const ChannelEvent& event) {
  if (sealing == nullptr) return event;
  return sealing->SealLive(ctx, history_id, event);
}

std::optional<ChannelEvent> OpenLive(ContentSealing* sealing, const base::Context& ctx,
                                     const std::string& history_id,
                                     std::string_view own_channel_user_id,
                                     const ChannelEvent& event) {
  if (sealing == nullptr) return event;
  return sealing->OpenLive(ctx, history_id, own_channel_user_id, event);
}

base::Result<histories::v1::UpsertHistoryRequest> sealCodingSave(
    const rules::sealing::Keyring& keyring, const histories::v1::UpsertHistoryRequest& request) {
  const rules::sealing::NonceSource nonce = rules::sealing::NonceSource::Derived();
  const std::string& history_id = request.history_id();
  std::string title = request.direct_coding_metadata().title();

  histories::v1::UpsertHistoryRequest sealed = request;
  sealed.set_sealed(true);

  // A save without coding metadata has no labels to seal; none are made up.
  if (request.has_direct_coding_metadata()) {
    auto labels = rules::sealing::SealCodingLabels(request.direct_coding_metadata(), history_id,
                                                   keyring, nonce);
    if (!labels) return base::Wrap(labels, "seal the coding session's labels");
    *sealed.mutable_direct_coding_metadata() = std::move(*labels);
  }

  for (SessionHistoryItem& item : *sealed.mutable_history_items()) {
    auto item_sealed = rules::sealing::SealHistoryItem(item, history_id, keyring, nonce);
    if (!item_sealed) {
      return base::Wrap(item_sealed, fmt::format("seal history item {}", item.id()));
    }
    item = std::move(*item_sealed);
  }

  for (auto& collection : *sealed.mutable_coding_thread_event_collections()) {
    for (pubsub::v1::CodingThreadEvent& event : *collection.mutable_events()) {
      if (title.empty() && event.has_message() &&
          event.message().role() == pubsub::v1::CODING_MESSAGE_ROLE_USER) {
        title = std::string(base::TrimSpace(event.message().text()));
      }
      auto event_sealed = rules::sealing::SealCodingThreadEvent(event, keyring, nonce);
      if (!event_sealed) {
        return base::Wrap(event_sealed, fmt::format("seal coding event {}", event.sequence()));
      }
      event = std::move(*event_sealed);
    }
  }

  auto summary = rules::sealing::SealHistorySummary(history_id, title, keyring, nonce);
  if (!summary) return base::Wrap(summary, "seal the history's summary");
  sealed.clear_sealed_summary();
  if (*summary) *sealed.mutable_sealed_summary() = std::move(**summary);
  return sealed;
}

std::string firstUserInput(const google::protobuf::RepeatedPtrField<SessionHistoryItem>& items) {
  return FirstUserInput(items);
}

std::string firstUserInput(const std::vector<SessionHistoryItem>& items) {
  return FirstUserInput(items);
}

}  // namespace zeru
