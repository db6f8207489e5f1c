#include "schemas/rules/sealing/coding_event_sealing.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "schemas/rules/sealing/errors.h"
#include "schemas/rules/sealing/tests/test_keys.h"

namespace rules::sealing {
namespace {

using google::protobuf::util::MessageDifferencer;
using pubsub::v1::CodingThreadEvent;
using testing::TestKeyring;

CodingThreadEvent EventHead() {
  CodingThreadEvent event;
  event.set_history_id("H1");
  event.set_thread_id("T1");
  event.set_event_id("5b0c2d8e-4f61-4a7b-9c3d-2e1f0a9b8c7d");
  event.set_sequence(42);
  event.set_revision(3);
  event.mutable_created_at()->set_seconds(100);
  event.mutable_updated_at()->set_seconds(200);
  event.set_session_instance_id("S1");
  return event;
}

CodingThreadEvent ToolEvent() {
  CodingThreadEvent event = EventHead();
  auto* tool = event.mutable_tool();
  tool->set_tool_call_id("call-1");
  tool->set_tool_name("Bash");
  tool->set_status(pubsub::v1::CODING_TOOL_STATUS_COMPLETED);
  tool->set_short_arg("go test ./...");
  (*tool->mutable_input()->mutable_fields())["command"].set_string_value("go test ./...");
  tool->set_output("ok\n3 passed");
  tool->add_output_image_media_ids("IMG1");
  tool->add_output_image_media_ids("IMG2");
  tool->mutable_display_source()->set_kind("markdown");
  tool->mutable_input_source()->set_kind("code");
  return event;
}

TEST(CodingEventSealingTest, ToolEventSealsInTwoPartsAndOpensWhole) {
  const Keyring keyring = TestKeyring();
  const CodingThreadEvent event = ToolEvent();
  auto sealed = SealCodingThreadEvent(event, keyring, NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();

  // In clear: fields 1 to 8, sealed_readable and the refs; no event member.
  CodingThreadEvent expected = EventHead();
  *expected.mutable_sealed() = sealed->sealed();
  *expected.mutable_sealed_details() = sealed->sealed_details();
  expected.mutable_sealed_refs()->add_sealed_media_ids("IMG1");
  expected.mutable_sealed_refs()->add_sealed_media_ids("IMG2");
  EXPECT_TRUE(MessageDifferencer::Equals(*sealed, expected)) << sealed->DebugString();

  // The event part holds no details; the details part holds only them.
  auto event_part = Open<CodingThreadEvent>(
      keyring, CodingEventScope("H1", "T1", event.event_id(), 42, 3), sealed->sealed());
  ASSERT_TRUE(event_part.has_value());
  EXPECT_FALSE(HasToolDetails(event_part->tool()));
  EXPECT_EQ(event_part->tool().short_arg(), "go test ./...");
  auto details = Open<pubsub::v1::CodingTool>(
      keyring, CodingToolDetailsScope("H1", "T1", event.event_id(), 42, 3),
      sealed->sealed_details());
  ASSERT_TRUE(details.has_value());
  EXPECT_EQ(details->tool_name(), "");
  EXPECT_EQ(details->output(), "ok\n3 passed");

  auto opened = OpenCodingThreadEvent(*sealed, keyring);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_TRUE(MessageDifferencer::Equals(*opened, event)) << opened->DebugString();
}

TEST(CodingEventSealingTest, CompactedCopyOpensWithDetailsOmitted) {
  const Keyring keyring = TestKeyring();
  CodingThreadEvent stored = *SealCodingThreadEvent(ToolEvent(), keyring, NonceSource::Derived());
  stored.clear_sealed_details();
  stored.set_sealed_details_omitted(true);

  auto opened = OpenCodingThreadEvent(stored, keyring);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_TRUE(opened->tool().details_omitted());
  EXPECT_FALSE(HasToolDetails(opened->tool()));
  EXPECT_EQ(opened->tool().tool_name(), "Bash");
  EXPECT_FALSE(opened->sealed_details_omitted());
}

TEST(CodingEventSealingTest, EventsWithoutDetailsSealInOnePart) {
  const Keyring keyring = TestKeyring();
  CodingThreadEvent pending = EventHead();
  pending.mutable_tool()->set_tool_name("Read");
  CodingThreadEvent status = EventHead();
  status.mutable_status()->set_status(pubsub::v1::CODING_THREAD_STATUS_IDLE);
  for (const CodingThreadEvent& event : {pending, status}) {
    auto sealed = SealCodingThreadEvent(event, keyring, NonceSource::Derived());
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(sealed->has_sealed());
    EXPECT_FALSE(sealed->has_sealed_details());
    EXPECT_FALSE(sealed->has_sealed_refs());
    EXPECT_TRUE(MessageDifferencer::Equals(OpenCodingThreadEvent(*sealed, keyring).value(), event));
  }
  // A clear event is read unchanged; a sealed one is not sealed again.
  EXPECT_TRUE(MessageDifferencer::Equals(OpenCodingThreadEvent(status, keyring).value(), status));
  const CodingThreadEvent sealed = *SealCodingThreadEvent(status, keyring, NonceSource::Derived());
  EXPECT_EQ(SealCodingThreadEvent(sealed, keyring, NonceSource::Derived())->SerializeAsString(),
            sealed.SerializeAsString());
}

TEST(CodingEventSealingTest, SealedReadable) {
  const auto message = [](pubsub::v1::CodingMessageRole role) {
    CodingThreadEvent event = EventHead();
    event.mutable_message()->set_role(role);
    return event;
  };
  const auto user = pubsub::v1::CODING_MESSAGE_ROLE_USER;
  const auto assistant = pubsub::v1::CODING_MESSAGE_ROLE_ASSISTANT;
  CodingThreadEvent with_text = message(assistant);
  with_text.mutable_message()->set_text("Done.");
  CodingThreadEvent blank_text = message(assistant);
  blank_text.mutable_message()->set_text(" \n ");
  CodingThreadEvent with_error = message(assistant);
  with_error.mutable_message()->set_error_message("rate limited");
  CodingThreadEvent with_artifact = message(assistant);
  with_artifact.mutable_message()->add_artifacts();
  CodingThreadEvent audio_kind = message(assistant);
  audio_kind.mutable_message()
      ->mutable_multimodal_content()
      ->add_parts()
      ->mutable_attachment()
      ->set_kind(common::v1::CONTENT_KIND_AUDIO);
  CodingThreadEvent audio_mime = message(assistant);
  audio_mime.mutable_message()
      ->mutable_multimodal_content()
      ->add_parts()
      ->mutable_attachment()
      ->set_mime_type("audio/mp4");
  CodingThreadEvent image = message(assistant);
  image.mutable_message()
      ->mutable_multimodal_content()
      ->add_parts()
      ->mutable_attachment()
      ->set_mime_type("image/png");

  struct Case {
    const char* name;
    CodingThreadEvent event;
    bool readable;
  } cases[] = {
      {"user message", message(user), true},       {"assistant text", with_text, true},
      {"assistant blank text", blank_text, false}, {"assistant error", with_error, true},
      {"assistant artifact", with_artifact, true}, {"assistant audio kind", audio_kind, true},
      {"assistant audio mime", audio_mime, true},  {"assistant image only", image, false},
      {"tool event", ToolEvent(), false},
  };
  const Keyring keyring = TestKeyring();
  for (const Case& c : cases) {
    EXPECT_EQ(IsSealedReadable(c.event), c.readable) << c.name;
    EXPECT_EQ(SealCodingThreadEvent(c.event, keyring, NonceSource::Derived())->sealed_readable(),
              c.readable)
        << c.name;
  }
}

TEST(CodingEventSealingTest, ChangedClearFieldsFailToOpenAndFailTheWholePage) {
  const Keyring keyring = TestKeyring();
  const CodingThreadEvent sealed =
      *SealCodingThreadEvent(ToolEvent(), keyring, NonceSource::Derived());
  CodingThreadEvent other_revision = sealed;
  other_revision.set_revision(4);
  CodingThreadEvent other_sequence = sealed;
  other_sequence.set_sequence(41);
  CodingThreadEvent swapped_details = sealed;
  CodingThreadEvent second = ToolEvent();
  second.set_event_id("other");
  *swapped_details.mutable_sealed_details() =
      SealCodingThreadEvent(second, keyring, NonceSource::Derived())->sealed_details();

  // The error names the event by its sequence, as the event in hand carries it.
  const struct {
    const CodingThreadEvent& event;
    const char* message;
  } cases[] = {
      {other_revision, "open coding event 42: open sealed content: message authentication failed"},
      {other_sequence, "open coding event 41: open sealed content: message authentication failed"},
      {swapped_details, "open coding event 42: open sealed content: message authentication failed"},
  };
  for (const auto& c : cases) {
    auto opened = OpenCodingThreadEvent(c.event, keyring);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().Is(kDamagedContent));
    EXPECT_EQ(opened.error().message(), c.message);
  }

  pubsub::v1::CodingThreadEventsPage page;
  *page.add_events() = sealed;
  *page.add_events() = EventHead();  // an event in clear is read as it is
  auto good = OpenCodingThreadEventsPage(page, keyring);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->events(0).tool().output(), "ok\n3 passed");
  *page.add_events() = other_revision;
  EXPECT_FALSE(OpenCodingThreadEventsPage(page, keyring).has_value());
}

}  // namespace
}  // namespace rules::sealing
