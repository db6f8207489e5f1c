#include "schemas/rules/sealing/live_sealing.h"

#include <gtest/gtest.h>

#include <string>

#include "schemas/rules/sealing/errors.h"
#include "schemas/rules/sealing/live_sealing_policy.h"
#include "schemas/rules/sealing/scope.h"
#include "schemas/rules/sealing/tests/test_keys.h"

namespace rules::sealing {
namespace {

using pubsub::v1::ChannelEvent;
using pubsub::v1::ChannelMessage;
using testing::FixedRandom;
using testing::TestKeyring;

ChannelEvent MessageEvent(const std::string& sender, const std::string& event_id = "E1") {
  ChannelEvent event;
  event.set_id(event_id);
  event.mutable_event_time()->set_seconds(1730000000);
  auto* from = event.mutable_message()->mutable_from();
  from->set_id(sender);
  from->set_name("Mac");
  from->set_device_type(pubsub::v1::DEVICE_TYPE_WORKSTATION);
  return event;
}

ChannelEvent UserMessage(const std::string& sender, const std::string& text = "hello") {
  ChannelEvent event = MessageEvent(sender);
  auto* intent = event.mutable_message()->mutable_workflow_user_message_intent();
  intent->set_history_id("H1");
  intent->set_text(text);
  return event;
}

ChannelEvent Sealed(const ChannelEvent& event, const Keyring& keyring) {
  auto sealed = SealChannelEvent(event, keyring, FixedRandom("0123456789ab"));
  EXPECT_TRUE(sealed.has_value()) << sealed.error().message();
  return sealed.value_or(event);
}

TEST(LiveSealingTest, AlwaysClearIntents) {
  struct Case {
    const char* name;
    void (*set)(ChannelMessage&);
    bool clear;
  } cases[] = {
      {"roll call", [](ChannelMessage& m) { m.mutable_attendance_request_intent(); }, true},
      {"terminate", [](ChannelMessage& m) { m.mutable_terminate_session_intent(); }, true},
      {"workflows changed", [](ChannelMessage& m) { m.mutable_workflows_changed_intent(); }, true},
      {"workstations changed", [](ChannelMessage& m) { m.mutable_workstations_changed_intent(); },
       true},
      {"roll-call answer with only user",
       [](ChannelMessage& m) {
         m.mutable_attendance_response_intent()->mutable_user()->set_id("U");
       },
       true},
      {"roll-call answer with a history item",
       [](ChannelMessage& m) {
         m.mutable_attendance_response_intent()->add_session_history_items()->set_id("I1");
       },
       false},
      {"roll-call answer with a summary",
       [](ChannelMessage& m) {
         m.mutable_attendance_response_intent()->mutable_workflow_session_summary();
       },
       false},
      {"user message", [](ChannelMessage& m) { m.mutable_workflow_user_message_intent(); }, false},
      {"remote coding request", [](ChannelMessage& m) { m.mutable_coding_remote_request_intent(); },
       false},
      {"session notification", [](ChannelMessage& m) { m.mutable_session_notification_intent(); },
       false},
  };
  const Keyring keyring = TestKeyring();
  for (const Case& c : cases) {
    ChannelEvent event = MessageEvent("U1");
    c.set(*event.mutable_message());
    EXPECT_EQ(AlwaysTravelsInClear(event.message()), c.clear) << c.name;
    // A sealing sender leaves exactly the always-clear intents in clear.
    const ChannelEvent sent = Sealed(event, keyring);
    EXPECT_EQ(!HasSealedMessage(sent), c.clear) << c.name;
  }
}

TEST(LiveSealingTest, SealsOnlyTheIntentAndOpensIt) {
  const Keyring keyring = TestKeyring();
  const ChannelEvent event = UserMessage("U1");
  const ChannelEvent sealed = Sealed(event, keyring);

  ASSERT_TRUE(HasSealedMessage(sealed));
  EXPECT_EQ(sealed.id(), "E1");
  EXPECT_EQ(sealed.event_time().seconds(), 1730000000);
  EXPECT_EQ(sealed.message().from().SerializeAsString(),
            event.message().from().SerializeAsString());
  EXPECT_EQ(sealed.message().intent_case(), ChannelMessage::INTENT_NOT_SET);
  EXPECT_EQ(sealed.message().sealed().nonce(), "0123456789ab");

  // The sealed content is a ChannelMessage with the intent alone.
  auto inner =
      Open<ChannelMessage>(keyring, LiveIntentScope("U1", "E1"), sealed.message().sealed());
  ASSERT_TRUE(inner.has_value());
  EXPECT_FALSE(inner->has_from());
  EXPECT_TRUE(inner->has_workflow_user_message_intent());

  auto opened = OpenChannelEvent(sealed, keyring);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->SerializeAsString(), event.SerializeAsString());
}

TEST(LiveSealingTest, LeavesSealedJoinLeaveAndEmptyEventsAlone) {
  const Keyring keyring = TestKeyring();
  const ChannelEvent sealed = Sealed(UserMessage("U1"), keyring);
  ChannelEvent join;
  join.set_id("E2");
  join.mutable_join_channel_event()->set_user_id("U1");
  ChannelEvent leave;
  leave.set_id("E3");
  leave.mutable_leave_channel_event()->set_user_id("U1");
  ChannelEvent empty;
  empty.set_id("E4");
  for (const ChannelEvent& event : {sealed, join, leave, empty}) {
    auto again = SealChannelEvent(event, keyring, NonceSource::Derived());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->SerializeAsString(), event.SerializeAsString());
  }
  for (const ChannelEvent& event : {join, leave, empty, UserMessage("U1")}) {
    auto opened = OpenChannelEvent(event, keyring);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->SerializeAsString(), event.SerializeAsString());
  }
}

TEST(LiveSealingTest, OuterFromWinsOverAFromInsideTheSealedContent) {
  const Keyring keyring = TestKeyring();
  ChannelMessage inner;
  inner.mutable_from()->set_id("intruder");
  inner.mutable_from()->set_name("Not the sender");
  inner.mutable_session_pin_intent()->set_history_id("H1");
  ChannelEvent event = MessageEvent("U1");
  *event.mutable_message()->mutable_sealed() =
      *Seal(keyring, LiveIntentScope("U1", "E1"), inner, NonceSource::Derived());

  auto opened = OpenChannelEvent(event, keyring);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->message().from().id(), "U1");
  EXPECT_EQ(opened->message().from().name(), "Mac");
  EXPECT_EQ(opened->message().session_pin_intent().history_id(), "H1");
  EXPECT_FALSE(opened->message().has_sealed());
}

TEST(LiveSealingTest, OpeningFailsUnderAnotherEventOrSender) {
  const Keyring keyring = TestKeyring();
  const ChannelEvent sealed = Sealed(UserMessage("U1"), keyring);

  ChannelEvent republished = sealed;
  republished.set_id("E9");
  ChannelEvent other_sender = sealed;
  other_sender.mutable_message()->mutable_from()->set_id("U2");
  for (const ChannelEvent& event : {republished, other_sender}) {
    auto opened = OpenChannelEvent(event, keyring);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().Is(kDamagedContent));
    EXPECT_EQ(opened.error().message(), "open sealed content: message authentication failed");
  }

  // Without a sender id or an event id nothing can be sealed.
  ChannelEvent no_sender = UserMessage("");
  EXPECT_EQ(SealChannelEvent(no_sender, keyring, NonceSource::Derived()).error().message(),
            R"(invalid scope part "")");
  ChannelEvent no_id = UserMessage("U1");
  no_id.clear_id();
  EXPECT_TRUE(SealChannelEvent(no_id, keyring, NonceSource::Derived()).error().Is(kInvalidScope));
}

// The receiver table: what each kind of receiver does with sealed and clear messages.
TEST(ReceiveTest, ReceiverTable) {
  const Keyring keyring = TestKeyring();
  const Keyring other_keyring = TestKeyring({5});
  const ChannelEvent clear = UserMessage("U1");
  const ChannelEvent sealed = Sealed(clear, keyring);
  ChannelEvent terminate = MessageEvent("U1");
  terminate.mutable_message()->mutable_terminate_session_intent()->set_history_id("H1");
  ChannelEvent remote_request = MessageEvent("U1");
  remote_request.mutable_message()->mutable_coding_remote_request_intent();
  ChannelEvent unknown_intent = MessageEvent("U1");  // an intent number this receiver lacks

  const AppSealingFacts app_sealing{true, AccountEncryption::kOn, false};
  const AppSealingFacts app_unlearned{true, AccountEncryption::kUnlearned, false};
  const AppSealingFacts app_off{true, AccountEncryption::kOff, true};
  const AppSealingFacts app_no_keys{false, AccountEncryption::kOn, false};

  struct Case {
    const char* name;
    ReceiverFacts facts;
    ChannelEvent event;
    bool accepted;
    ReceiveWarning warning;
    const char* text;
  } cases[] = {
      {"agent opens a sealed message",
       {Receiver::kAgent, "A1", &keyring, SealingState::Sealed(), {}},
       sealed,
       true,
       ReceiveWarning::kNone,
       ""},
      {"agent without keys",
       {Receiver::kAgent, "A1", nullptr, SealingState::Sealed(), {}},
       sealed,
       false,
       ReceiveWarning::kAgentCannotOpen,
       "Skipping the sealed channel messages this process cannot open: this process holds no "
       "content keys"},
      {"agent with a wrong key",
       {Receiver::kAgent, "A1", &other_keyring, SealingState::Sealed(), {}},
       sealed,
       false,
       ReceiveWarning::kAgentCannotOpen,
       "Skipping the sealed channel messages this process cannot open: content was sealed with a "
       "key this keyring does not hold: epoch 2"},
      {"agent of a clear session takes clear",
       {Receiver::kAgent, "A1", nullptr, SealingState::Clear(), {}},
       clear,
       true,
       ReceiveWarning::kNone,
       ""},
      {"agent of a sealed session drops clear",
       {Receiver::kAgent, "A1", &keyring, SealingState::Sealed(), {}},
       clear,
       false,
       ReceiveWarning::kAgentClearInSealed,
       "Skipping the channel messages that reach this sealed session unsealed (first from U1): "
       "the message is not sealed"},
      {"agent that cannot tell drops clear",
       {Receiver::kAgent, "A1", &keyring, SealingState::Unknown("histories unavailable"), {}},
       clear,
       false,
       ReceiveWarning::kAgentClearInSealed,
       "Skipping the channel messages that reach this sealed session unsealed (first from U1): "
       "cannot tell whether the session is sealed: histories unavailable"},
      {"agent of a sealed session takes a clear terminate",
       {Receiver::kAgent, "A1", &keyring, SealingState::Sealed(), {}},
       terminate,
       true,
       ReceiveWarning::kNone,
       ""},
      {"agent of a sealed session takes an unknown intent",
       {Receiver::kAgent, "A1", &keyring, SealingState::Sealed(), {}},
       unknown_intent,
       true,
       ReceiveWarning::kNone,
       ""},
      {"app drops what it cannot open",
       {Receiver::kApp, "M1", nullptr, SealingState::Clear(), app_no_keys},
       sealed,
       false,
       ReceiveWarning::kNone,
       ""},
      {"app opens",
       {Receiver::kApp, "M1", &keyring, SealingState::Clear(), app_sealing},
       sealed,
       true,
       ReceiveWarning::kNone,
       ""},
      {"app takes clear",
       {Receiver::kApp, "M1", &keyring, SealingState::Clear(), app_sealing},
       clear,
       true,
       ReceiveWarning::kNone,
       ""},
      {"app drops a clear remote request while sealing",
       {Receiver::kApp, "M1", &keyring, SealingState::Clear(), app_sealing},
       remote_request,
       false,
       ReceiveWarning::kNone,
       ""},
      {"app drops a clear remote request while the state is unlearned",
       {Receiver::kApp, "M1", &keyring, SealingState::Clear(), app_unlearned},
       remote_request,
       false,
       ReceiveWarning::kNone,
       ""},
      {"app takes a clear remote request when encryption is off",
       {Receiver::kApp, "M1", &keyring, SealingState::Clear(), app_off},
       remote_request,
       true,
       ReceiveWarning::kNone,
       ""},
      {"app without keys takes a clear remote request",
       {Receiver::kApp, "M1", nullptr, SealingState::Clear(), app_no_keys},
       remote_request,
       true,
       ReceiveWarning::kNone,
       ""},
      {"command line cannot open",
       {Receiver::kCommandLine, "C1", nullptr, SealingState::Clear(), {}},
       sealed,
       false,
       ReceiveWarning::kCommandLineCannotOpen,
       "Live messages of end-to-end encrypted sessions are skipped, so those sessions don't "
       "answer here: this process holds no content keys"},
      {"command line takes clear",
       {Receiver::kCommandLine, "C1", nullptr, SealingState::Sealed(), {}},
       clear,
       true,
       ReceiveWarning::kNone,
       ""},
  };
  for (const Case& c : cases) {
    const Reception got = Receive(c.facts, c.event);
    EXPECT_EQ(got.accepted, c.accepted) << c.name;
    EXPECT_EQ(got.warning, c.warning) << c.name;
    EXPECT_EQ(got.warning_text, c.text) << c.name;
    if (got.accepted) {
      // Accepted messages come out in clear, with the same id and sender.
      EXPECT_FALSE(HasSealedMessage(got.event)) << c.name;
      EXPECT_EQ(got.event.id(), c.event.id()) << c.name;
      EXPECT_EQ(got.event.message().from().id(), "U1") << c.name;
    }
  }
}

TEST(ReceiveTest, AgentPassesItsOwnEchoOnUnopened) {
  const Keyring keyring = TestKeyring();
  const ChannelEvent sealed = Sealed(UserMessage("A1"), keyring);
  const ReceiverFacts facts{Receiver::kAgent, "A1", nullptr, SealingState::Sealed(), {}};
  const Reception got = Receive(facts, sealed);
  EXPECT_TRUE(got.accepted);
  EXPECT_EQ(got.event.SerializeAsString(), sealed.SerializeAsString());
}

TEST(LiveSealingPolicyTest, WhoSeals) {
  using Stored = base::Result<std::optional<bool>>;
  struct AgentCase {
    const char* name;
    Stored history;
    SealingState account;
    SealingState::Kind expected;
  } agents[] = {
      {"sealed history", std::optional<bool>(true), SealingState::Clear(),
       SealingState::Kind::kSealed},
      {"clear history beats a sealing account", std::optional<bool>(false), SealingState::Sealed(),
       SealingState::Kind::kClear},
      {"new history, account seals", std::optional<bool>(), SealingState::Sealed(),
       SealingState::Kind::kSealed},
      {"new history, account clear", std::optional<bool>(), SealingState::Clear(),
       SealingState::Kind::kClear},
      {"new history, account unknown", std::optional<bool>(), SealingState::Unknown("timeout"),
       SealingState::Kind::kUnknown},
      {"history look-up failed", std::unexpected(base::Error("unavailable")),
       SealingState::Sealed(), SealingState::Kind::kUnknown},
  };
  for (const AgentCase& c : agents) {
    EXPECT_EQ(AgentSealingState(c.history, c.account).kind, c.expected) << c.name;
  }
  EXPECT_EQ(AgentSealingState(std::optional<bool>(), SealingState::Unknown("timeout")).reason,
            "timeout");
  EXPECT_EQ(
      AgentSealingState(std::unexpected(base::Error("unavailable")), SealingState::Clear()).reason,
      "unavailable");

  struct AppCase {
    AppSealingFacts facts;
    bool seals;
  } apps[] = {
      {{true, AccountEncryption::kOn, false}, true},
      {{true, AccountEncryption::kUnlearned, false}, true},
      {{true, AccountEncryption::kOff, false}, false},
      {{true, AccountEncryption::kOff, true}, true},
      {{false, AccountEncryption::kOn, true}, false},
  };
  for (const AppCase& c : apps) EXPECT_EQ(AppSeals(c.facts), c.seals);

  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  EXPECT_FALSE(AccountAnswerExpired(t0, t0 + std::chrono::seconds(29)));
  EXPECT_FALSE(AccountAnswerExpired(t0, t0 + std::chrono::seconds(30)));  // inclusive
  EXPECT_TRUE(
      AccountAnswerExpired(t0, t0 + std::chrono::seconds(30) + std::chrono::nanoseconds(1)));
}

}  // namespace
}  // namespace rules::sealing
