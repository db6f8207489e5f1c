#include "schemas/rules/sealing/live_sealing_policy.h"

#include <fmt/format.h>

#include "schemas/rules/sealing/live_sealing.h"

namespace rules::sealing {
namespace {

using pubsub::v1::ChannelEvent;
using pubsub::v1::ChannelMessage;

Reception Accept(ChannelEvent event) {
  Reception reception;
  reception.accepted = true;
  reception.event = std::move(event);
  return reception;
}

Reception Drop(ReceiveWarning warning = ReceiveWarning::kNone, std::string text = {}) {
  Reception reception;
  reception.warning = warning;
  reception.warning_text = std::move(text);
  return reception;
}

Reception ReceiveSealed(const ReceiverFacts& facts, const ChannelEvent& event) {
  base::Result<ChannelEvent> opened =
      facts.keyring ? OpenChannelEvent(event, *facts.keyring)
                    : base::Result<ChannelEvent>(base::Fail("this process holds no content keys"));
  if (opened) return Accept(std::move(*opened));
  const std::string& why = opened.error().message();
  switch (facts.receiver) {
    case Receiver::kAgent:
      return Drop(
          ReceiveWarning::kAgentCannotOpen,
          fmt::format("Skipping the sealed channel messages this process cannot open: {}", why));
    case Receiver::kCommandLine:
      return Drop(ReceiveWarning::kCommandLineCannotOpen,
                  fmt::format("Live messages of end-to-end encrypted sessions are skipped, so "
                              "those sessions don't answer here: {}",
                              why));
    case Receiver::kApp:
      break;
  }
  return Drop();
}

Reception ReceiveClear(const ReceiverFacts& facts, const ChannelEvent& event) {
  const ChannelMessage& message = event.message();
  // An intent this receiver does not know arrives empty: it only updates the member list.
  if (message.intent_case() == ChannelMessage::INTENT_NOT_SET || AlwaysTravelsInClear(message)) {
    return Accept(event);
  }
  switch (facts.receiver) {
    case Receiver::kAgent: {
      if (facts.session.is_clear()) return Accept(event);
      const std::string why =
          facts.session.is_sealed()
              ? std::string("the message is not sealed")
              : "cannot tell whether the session is sealed: " + facts.session.reason;
      return Drop(ReceiveWarning::kAgentClearInSealed,
                  fmt::format("Skipping the channel messages that reach this sealed session "
                              "unsealed (first from {}): {}",
                              message.from().id(), why));
    }
    case Receiver::kApp:
      if (message.has_coding_remote_request_intent() &&
          AppDropsClearCodingRemoteRequest(facts.app)) {
        return Drop();
      }
      return Accept(event);
    case Receiver::kCommandLine:
      return Accept(event);
  }
  return Accept(event);
}

}  // namespace

bool AccountAnswerExpired(std::chrono::steady_clock::time_point asked_at,
                          std::chrono::steady_clock::time_point now) {
  return now - asked_at > kAccountAnswerLifetime;
}

SealingState AgentSealingState(const base::Result<std::optional<bool>>& stored_history_sealed,
                               const SealingState& account) {
  if (!stored_history_sealed) return SealingState::Unknown(stored_history_sealed.error().message());
  if (stored_history_sealed->has_value()) {
    return **stored_history_sealed ? SealingState::Sealed() : SealingState::Clear();
  }
  return account;
}

bool AppSeals(const AppSealingFacts& facts) {
  return facts.holds_content_keys &&
         (facts.account != AccountEncryption::kOff || facts.opened_sealed_from_agent);
}

bool AppDropsClearCodingRemoteRequest(const AppSealingFacts& facts) {
  return facts.holds_content_keys && facts.account != AccountEncryption::kOff;
}

Reception Receive(const ReceiverFacts& facts, const ChannelEvent& event) {
  if (!event.has_message()) return Accept(event);
  const ChannelMessage& message = event.message();
  if (facts.receiver == Receiver::kAgent && !facts.own_channel_user_id.empty() &&
      message.from().id() == facts.own_channel_user_id) {
    return Accept(event);
  }
  return message.has_sealed() ? ReceiveSealed(facts, event) : ReceiveClear(facts, event);
}

}  // namespace rules::sealing
