#pragma once

#include <gtest/gtest.h>

#include <string>

#include "histories/v1/histories_types.pb.h"
#include "llm/v1/llm_types.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/coding_event_sealing.h"
#include "schemas/rules/sealing/context_message_sealing.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/live_sealing.h"

// Records in clear and sealed, as the server hands them out, for the token socket's tests.
namespace tokenhost::testing {

using rules::sealing::Keyring;
using rules::sealing::NonceSource;

inline Keyring TestKeyring() {
  Keyring keyring;
  EXPECT_TRUE(keyring.Add(1, std::string(32, 'k')).has_value());
  EXPECT_TRUE(keyring.Add(2, std::string(32, 'K')).has_value());
  return keyring;
}

inline pubsub::v1::SessionHistoryItem Item(const std::string& id, const std::string& text) {
  pubsub::v1::SessionHistoryItem item;
  item.set_id(id);
  item.mutable_event_time()->set_seconds(1730000000);
  item.mutable_chat_summary()->set_summary(text);
  return item;
}

inline pubsub::v1::SessionHistoryItem SealedItem(const pubsub::v1::SessionHistoryItem& item,
                                                 const std::string& history_id,
                                                 const Keyring& keyring) {
  return rules::sealing::SealHistoryItem(item, history_id, keyring, NonceSource::Derived()).value();
}

inline common::v1::CodingSessionMetadata Labels(const std::string& title) {
  common::v1::CodingSessionMetadata metadata;
  metadata.set_thread_id("T1");
  metadata.set_title(title);
  metadata.set_name(title + " name");
  return metadata;
}

inline common::v1::CodingSessionMetadata SealedLabels(const common::v1::CodingSessionMetadata& m,
                                                      const std::string& history_id,
                                                      const Keyring& keyring) {
  return rules::sealing::SealCodingLabels(m, history_id, keyring, NonceSource::Derived()).value();
}

// A history as the server stores it when sealed: summary and labels sealed under its id.
inline histories::v1::HistoryItem SealedHistory(const std::string& id, const std::string& summary,
                                                const Keyring& keyring) {
  histories::v1::HistoryItem history;
  history.set_id(id);
  history.set_workflow_title("kept in clear");
  history.set_sealed(true);
  *history.mutable_sealed_summary() =
      rules::sealing::SealHistorySummary(id, summary, keyring, NonceSource::Derived())
          .value()
          .value();
  *history.mutable_direct_coding_metadata() = SealedLabels(Labels(summary), id, keyring);
  return history;
}

inline pubsub::v1::CodingThreadEvent Event(const std::string& id, const std::string& text) {
  pubsub::v1::CodingThreadEvent event;
  event.set_history_id("H1");
  event.set_thread_id("T1");
  event.set_event_id(id);
  event.set_sequence(3);
  event.set_revision(1);
  event.mutable_message()->set_role(pubsub::v1::CODING_MESSAGE_ROLE_USER);
  event.mutable_message()->set_text(text);
  return event;
}

inline pubsub::v1::CodingThreadEvent SealedEvent(const pubsub::v1::CodingThreadEvent& event,
                                                 const Keyring& keyring) {
  return rules::sealing::SealCodingThreadEvent(event, keyring, NonceSource::Derived()).value();
}

inline pubsub::v1::ChannelEvent UserMessage(const std::string& text) {
  pubsub::v1::ChannelEvent event;
  event.set_id("E1");
  event.mutable_event_time()->set_seconds(1730000000);
  event.mutable_message()->mutable_from()->set_id("U1");
  auto* intent = event.mutable_message()->mutable_workflow_user_message_intent();
  intent->set_history_id("H1");
  intent->set_text(text);
  return event;
}

inline pubsub::v1::ChannelEvent SealedChannelEvent(const pubsub::v1::ChannelEvent& event,
                                                   const Keyring& keyring) {
  return rules::sealing::SealChannelEvent(event, keyring, NonceSource::Derived()).value();
}

}  // namespace tokenhost::testing
