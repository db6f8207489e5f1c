#include "virir/cli/threadcontent/live.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "schemas/rules/sealing/live_sealing.h"
#include "virir/cli/threadcontent/call.h"
#include "virir/cli/threadcontent/tests/thread_socket.h"
#include "virir/internal/tokenhost/tests/sealed_records.h"

namespace threadcontent {
namespace {

using google::protobuf::util::MessageDifferencer;
using pubsub::v1::ChannelEvent;
using testing::ThreadSocket;
using testing::Warnings;
using tokenhost::testing::SealedChannelEvent;
using tokenhost::testing::TestKeyring;
using tokenhost::testing::UserMessage;

ChannelEvent RollCall() {
  ChannelEvent event;
  event.set_id("E2");
  event.mutable_message()->mutable_from()->set_id("U1");
  event.mutable_message()->mutable_attendance_request_intent();
  return event;
}

ChannelEvent RollCallAnswer(bool with_item) {
  ChannelEvent event;
  event.set_id("E3");
  event.mutable_message()->mutable_from()->set_id("U1");
  auto* answer = event.mutable_message()->mutable_attendance_response_intent();
  answer->mutable_user()->set_id("U1");
  if (with_item) answer->add_session_history_items()->set_id("I1");
  return event;
}

TEST(LiveTest, OutgoingSealsOnlyWhatMustBeSealed) {
  const auto keyring = TestKeyring();
  ThreadSocket thread(keyring);
  const base::Context ctx;

  Live clear(/*seals=*/false);
  auto out = clear.Outgoing(ctx, UserMessage("hi"));
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(*out, UserMessage("hi")));

  Live sealing(/*seals=*/true);
  struct Case {
    const char* name;
    ChannelEvent event;
    bool sealed;
  } cases[] = {
      {"user message", UserMessage("hi"), true},
      {"roll call", RollCall(), false},
      {"roll-call answer without items", RollCallAnswer(false), false},
      {"roll-call answer with an item", RollCallAnswer(true), true},
      {"join event",
       [] {
         ChannelEvent join;
         join.set_id("E4");
         join.mutable_join_channel_event()->set_user_id("U2");
         return join;
       }(),
       false},
  };
  for (const Case& c : cases) {
    auto published = sealing.Outgoing(ctx, c.event);
    ASSERT_TRUE(published.has_value()) << c.name << ": " << published.error().message();
    EXPECT_EQ(rules::sealing::HasSealedMessage(*published), c.sealed) << c.name;
    if (!c.sealed) {
      EXPECT_TRUE(MessageDifferencer::Equals(*published, c.event)) << c.name;
    }
  }
}

TEST(LiveTest, OutgoingOutsideAThreadFailsAndIsNotPublished) {
  ::unsetenv("DIRERI_TOKEN_SOCKET");
  Live live(/*seals=*/true);
  auto out = live.Outgoing(base::Context(), UserMessage("hi"));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(),
            "this account's live sessions are end-to-end encrypted, and the message could not be "
            "sealed: only a command run in a Direri coding thread, on a Mac that holds the content "
            "keys, can use them");
  // An intent that always travels in clear needs no thread.
  EXPECT_TRUE(live.Outgoing(base::Context(), RollCall()).has_value());
}

TEST(LiveTest, AnOpenedIncomingEventSwitchesSealingOn) {
  const auto keyring = TestKeyring();
  ThreadSocket thread(keyring);
  const base::Context ctx;
  Live live(/*seals=*/false);

  auto plain = live.Incoming(ctx, UserMessage("in clear"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(*plain, UserMessage("in clear")));
  EXPECT_FALSE(live.seals());
  EXPECT_TRUE(thread.opens().empty());

  auto opened = live.Incoming(ctx, SealedChannelEvent(UserMessage("secret"), keyring));
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(*opened, UserMessage("secret")));
  EXPECT_TRUE(live.seals());
  ASSERT_EQ(thread.opens().size(), 1u);
  EXPECT_EQ(thread.opens()[0].Kind, "channel-event");

  auto out = live.Outgoing(ctx, UserMessage("reply"));
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(rules::sealing::HasSealedMessage(*out));
}

TEST(LiveTest, UnopenableIncomingEventsAreSkippedWithOneWarningPerLive) {
  const auto keyring = TestKeyring();
  ThreadSocket thread(keyring);
  rules::sealing::Keyring other;
  ASSERT_TRUE(other.Add(9, std::string(32, 'z')).has_value());
  const auto foreign = SealedChannelEvent(UserMessage("not ours"), other);

  Warnings warnings;
  Live live(/*seals=*/false, warnings.Sink());
  EXPECT_FALSE(live.Incoming(base::Context(), foreign).has_value());
  EXPECT_FALSE(live.Incoming(base::Context(), foreign).has_value());
  EXPECT_FALSE(live.seals());
  ASSERT_EQ(warnings.lines().size(), 1u);
  EXPECT_EQ(warnings.lines()[0],
            "Live messages of end-to-end encrypted sessions are skipped, so those sessions don't "
            "answer here: open channel-event 1 of 1: content was sealed with a key this keyring "
            "does not hold: epoch 9\n");

  // Another connection has a warning of its own.
  Live again(/*seals=*/false, warnings.Sink());
  EXPECT_FALSE(again.Incoming(base::Context(), foreign).has_value());
  EXPECT_EQ(warnings.lines().size(), 2u);
}

TEST(LiveTest, OpenEventInsistsOnOneValue) {
  const auto keyring = TestKeyring();
  ThreadSocket thread(keyring);
  thread.AnswerOpen([](const OpenArgs&) -> base::Result<OpenReply> { return OpenReply{}; });
  auto opened = OpenEvent(base::Context(), SealedChannelEvent(UserMessage("x"), keyring));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), "the coding thread opened 0 of 1 values");
}

}  // namespace
}  // namespace threadcontent
