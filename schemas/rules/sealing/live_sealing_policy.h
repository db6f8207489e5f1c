#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/keyring.h"

namespace rules::sealing {

// Who seals on the live channel, and what each receiver does with sealed and clear messages.

// Whether a session (or an account) is sealed, as far as a program could find out.
struct SealingState {
  enum class Kind { kClear, kSealed, kUnknown };
  Kind kind = Kind::kUnknown;
  std::string reason;  // for kUnknown: why it could not be found out

  static SealingState Clear() { return {Kind::kClear, {}}; }
  static SealingState Sealed() { return {Kind::kSealed, {}}; }
  static SealingState Unknown(std::string reason) { return {Kind::kUnknown, std::move(reason)}; }
  bool is_clear() const { return kind == Kind::kClear; }
  bool is_sealed() const { return kind == Kind::kSealed; }
};

// The account's answer whether new sessions seal (rules::users::SealsNewSessions) holds this
// long, inclusive; then it is asked again. A history's answer holds for the life of the process.
inline constexpr std::chrono::seconds kAccountAnswerLifetime{30};
bool AccountAnswerExpired(std::chrono::steady_clock::time_point asked_at,
                          std::chrono::steady_clock::time_point now);

// Whether an agent seals: by the stored history of its own session (sealed or not), or, when
// the history is not stored yet or the agent belongs to no session (nullopt), by `account`, the
// account's state as rules::users::SealsNewSessions decides it. A failed history look-up (an
// error) leaves it unknown.
SealingState AgentSealingState(const base::Result<std::optional<bool>>& stored_history_sealed,
                               const SealingState& account);

// What the app knows about the account's content encryption.
enum class AccountEncryption { kOff, kOn, kUnlearned };

struct AppSealingFacts {
  bool holds_content_keys = false;
  AccountEncryption account = AccountEncryption::kUnlearned;
  // The app has opened a sealed message from an agent since it last got its keys.
  bool opened_sealed_from_agent = false;
};

// The app seals when it holds the content keys and either the account's content encryption is
// on (or not learned yet) or it has opened a sealed message from an agent.
bool AppSeals(const AppSealingFacts& facts);

// The app drops a clear remote coding request while it holds the keys and the account's
// content encryption is on or not learned yet.
bool AppDropsClearCodingRemoteRequest(const AppSealingFacts& facts);

// The command-line clients seal once they have opened one sealed message, for the rest of the
// process; that needs no function.

// The three kinds of live-channel receivers.
enum class Receiver { kAgent, kApp, kCommandLine };

struct ReceiverFacts {
  Receiver receiver = Receiver::kAgent;
  // The receiver's own channel-user id: an agent passes its own messages on unchanged.
  std::string own_channel_user_id;
  // The receiver's keyring; null when it holds no content keys.
  const Keyring* keyring = nullptr;
  // Agent: whether its session (or, without a session, the account) is sealed.
  SealingState session = SealingState::Unknown("not looked up");
  // App: its sealing facts.
  AppSealingFacts app;
};

// The warnings a receiver writes to standard error the first time in the process.
enum class ReceiveWarning {
  kNone,
  kAgentCannotOpen,       // "Skipping the sealed channel messages this process cannot open: %v"
  kAgentClearInSealed,    // "Skipping the channel messages that reach this sealed session
                          //  unsealed (first from %s): %v"
  kCommandLineCannotOpen  // "Live messages of end-to-end encrypted sessions are skipped, so
                          //  those sessions don't answer here: %v"
};

struct Reception {
  bool accepted = false;
  // When accepted: the event to hand on, its intent opened when it came sealed.
  pubsub::v1::ChannelEvent event;
  // When dropped: the warning that applies (write it only the first time of its kind).
  ReceiveWarning warning = ReceiveWarning::kNone;
  std::string warning_text;
};

// What a receiver does with an event from the channel: join, leave and empty events pass; an
// agent passes its own messages on unopened; a sealed message is opened or dropped; a clear
// message with an intent that should have been sealed is accepted or dropped by the receiver's
// rules.
Reception Receive(const ReceiverFacts& facts, const pubsub::v1::ChannelEvent& event);

// Texts of a failed seal: the agent's publish fails with "failed to seal channel message: %w",
// the command line with "this account's live sessions are end-to-end encrypted, and the
// message could not be sealed: %w"; the app logs the line and publishes nothing.
inline constexpr std::string_view kAgentSealFailedContext = "failed to seal channel message";
inline constexpr std::string_view kCommandLineSealFailedContext =
    "this account's live sessions are end-to-end encrypted, and the message could not be sealed";
inline constexpr std::string_view kAppSealFailedLog = "❌ Failed to seal ChannelEvent";

}  // namespace rules::sealing
