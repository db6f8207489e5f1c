// Opens arbitrary bytes as sealed content and as the records that carry it. The first byte
// picks a mode:
//   0: [scope][SealedContent wire bytes]         opened in the scope as its message type
//   1: [scope][compression][payload]             the payload encrypted for the scope with a
//                                                valid tag, so that inflating and decoding see
//                                                arbitrary bytes
//   2: [record bytes]                            parsed as each record that carries sealed
//                                                content, then opened and sealed again
// The keyring and scope ids are those of tests/data/golden_vectors.json, so its vectors make
// good seeds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "histories/v1/histories_types.pb.h"
#include "schemas/rules/sealing/cipher.h"
#include "schemas/rules/sealing/coding_event_sealing.h"
#include "schemas/rules/sealing/context_message_sealing.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "schemas/rules/sealing/live_sealing.h"
#include "schemas/rules/sealing/live_sealing_policy.h"
#include "schemas/rules/sealing/scope.h"
#include "schemas/rules/sealing/sealed_content.h"
#include "schemas/rules/sealing/sealed_refs.h"
#include "testkit/bytes.h"

namespace {

using namespace rules::sealing;

constexpr std::string_view kHistoryId = "01JB8Z5N4W3X2Y1V0T9S8R7Q6P";
constexpr std::string_view kThreadId = "thread-7f3a";
constexpr std::string_view kEventId = "5b0c2d8e-4f61-4a7b-9c3d-2e1f0a9b8c7d";

const Keyring& TheKeyring() {
  static const Keyring keyring = [] {
    Keyring k;
    (void)k.Add(
        1, testkit::FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    (void)k.Add(
        2, testkit::FromHex("32e4684b88b7927951b63e7860690515aaaa6f876b69a333fec8ac56703faea6"));
    return k;
  }();
  return keyring;
}

struct Target {
  Scope scope;
  std::unique_ptr<google::protobuf::MessageLite> message;
};

Target TargetFor(std::uint8_t selector) {
  switch (selector % 8) {
    case 0:
      return {LiveIntentScope("01JB8Z6A0000000000000SENDR", kEventId),
              std::make_unique<pubsub::v1::ChannelMessage>()};
    case 1:
      return {HistoryItemScope(kHistoryId, "01JB8Z5P0000000000000ITEM1"),
              std::make_unique<pubsub::v1::SessionHistoryItem>()};
    case 2:
      return {HistoryItemScope(kHistoryId, "01JB8Z5P0000000000000ITEM2"),
              std::make_unique<pubsub::v1::SessionHistoryItem>()};
    case 3:
      return {HistorySummaryScope(kHistoryId), std::make_unique<histories::v1::HistoryItem>()};
    case 4:
      return {CodingLabelsScope(kHistoryId), std::make_unique<common::v1::CodingSessionMetadata>()};
    case 5:
      return {CodingEventScope(kHistoryId, kThreadId, kEventId, 42, 3),
              std::make_unique<pubsub::v1::CodingThreadEvent>()};
    case 6:
      return {CodingToolDetailsScope(kHistoryId, kThreadId, kEventId, 42, 3),
              std::make_unique<pubsub::v1::CodingTool>()};
    default:
      return {ContextMessageScope(), std::make_unique<llm::v1::LLMChatMessage>()};
  }
}

void OpenArbitraryContent(std::string_view data) {
  if (data.empty()) return;
  Target target = TargetFor(static_cast<std::uint8_t>(data[0]));
  common::v1::SealedContent sealed;
  if (!sealed.ParseFromArray(data.data() + 1, static_cast<int>(data.size() - 1))) return;
  (void)Open(TheKeyring(), target.scope, sealed, target.message.get());
  (void)OpenKeyringEnvelope(std::string(32, 'w'), "envelope", sealed);
}

void OpenArbitraryPlaintext(std::string_view data) {
  if (data.size() < 2) return;
  Target target = TargetFor(static_cast<std::uint8_t>(data[0]));
  const std::string_view payload = data.substr(2);
  const ContentKey& content_key = *TheKeyring().Find(2);
  auto key = DeriveKey(content_key, *JoinScopeParts(target.scope.label_parts));
  const Nonce nonce{};
  auto ciphertext = EncryptGcm(*key, nonce, *JoinScopeParts(target.scope.data_parts), payload);
  if (!ciphertext) return;
  common::v1::SealedContent sealed;
  sealed.set_key_epoch(2);
  sealed.set_nonce(std::string(nonce.begin(), nonce.end()));
  sealed.set_ciphertext(std::move(*ciphertext));
  sealed.set_compression(static_cast<common::v1::SealedCompression>(data[1] % 4));
  if (!Open(TheKeyring(), target.scope, sealed, target.message.get())) return;
  // What opened must seal again.
  (void)Seal(TheKeyring(), target.scope, *target.message, NonceSource::Derived());
}

template <typename Message>
bool Parse(std::string_view data, Message& message) {
  return message.ParseFromArray(data.data(), static_cast<int>(data.size()));
}

void OpenArbitraryRecords(std::string_view data) {
  const Keyring& keyring = TheKeyring();
  if (pubsub::v1::ChannelEvent event; Parse(data, event)) {
    for (const Receiver receiver : {Receiver::kAgent, Receiver::kApp, Receiver::kCommandLine}) {
      ReceiverFacts facts;
      facts.receiver = receiver;
      facts.keyring = &keyring;
      facts.session = SealingState::Sealed();
      facts.app = {true, AccountEncryption::kOn, false};
      (void)Receive(facts, event);
    }
    (void)SealChannelEvent(event, keyring, NonceSource::Derived());
  }
  if (pubsub::v1::SessionHistoryItem item; Parse(data, item)) {
    (void)OpenHistoryItem(item, kHistoryId, keyring);
    (void)SealHistoryItem(item, kHistoryId, keyring, NonceSource::Derived());
  }
  if (pubsub::v1::CodingThreadEventsPage page; Parse(data, page)) {
    (void)OpenCodingThreadEventsPage(page, keyring);
    for (const auto& event : page.events()) {
      (void)SealCodingThreadEvent(event, keyring, NonceSource::Derived());
    }
  }
  if (common::v1::CodingSessionMetadata metadata; Parse(data, metadata)) {
    (void)OpenCodingLabels(metadata, kHistoryId, keyring);
  }
  if (llm::v1::LLMChatMessage message; Parse(data, message)) {
    (void)OpenContextMessage(message, keyring);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  switch (bytes[0] % 3) {
    case 0:
      OpenArbitraryContent(data);
      break;
    case 1:
      OpenArbitraryPlaintext(data);
      break;
    default:
      OpenArbitraryRecords(data);
      break;
  }
  return 0;
}
