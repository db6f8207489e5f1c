#include "virir/internal/tokenhost/content.h"

#include <fmt/format.h>
#include <google/protobuf/message.h>

#include <functional>

#include "base/go_format.h"
#include "llm/v1/llm_types.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/coding_event_sealing.h"
#include "schemas/rules/sealing/context_message_sealing.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "schemas/rules/sealing/live_sealing.h"

namespace threadcontent {
namespace {

using rules::sealing::Keyring;

template <typename Record>
base::Result<Record> Decode(std::string_view bytes) {
  Record record;
  if (!record.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return base::Fail("cannot decode " + Record::descriptor()->full_name());
  }
  return record;
}

template <typename Record>
base::Result<std::string> Encode(const Record& record) {
  std::string bytes;
  if (!record.SerializeToString(&bytes)) {
    return base::Fail("cannot encode " + Record::descriptor()->full_name());
  }
  return bytes;
}

// Decodes one value as a Record, opens it and encodes the result.
template <typename Record, typename OpenFn>
base::Result<std::string> OpenValue(std::string_view bytes, OpenFn&& open,
                                    std::optional<base::Error>& open_error) {
  auto record = Decode<Record>(bytes);
  if (!record) {
    open_error = record.error();
    return std::unexpected(record.error());
  }
  base::Result<Record> opened = open(*record);
  if (!opened) {
    open_error = opened.error();
    return std::unexpected(opened.error());
  }
  return Encode(*opened);
}

base::Result<histories::v1::CodingSession> OpenCodingSession(
    const histories::v1::CodingSession& session, const Keyring& keyring) {
  if (!session.has_session()) return session;
  auto labels = rules::sealing::OpenCodingLabels(session.session(), session.history_id(), keyring);
  if (!labels) return std::unexpected(labels.error());
  histories::v1::CodingSession opened = session;
  *opened.mutable_session() = std::move(*labels);
  return opened;
}

}  // namespace

base::Result<histories::v1::HistoryItem> OpenHistory(const histories::v1::HistoryItem& history,
                                                     const Keyring& keyring) {
  if (!history.sealed()) return history;
  histories::v1::HistoryItem opened = history;
  if (history.has_sealed_summary()) {
    auto summary =
        rules::sealing::OpenHistorySummary(history.id(), history.sealed_summary(), keyring);
    if (!summary) return std::unexpected(summary.error());
    opened.set_short_summary(std::move(*summary));
  }
  if (history.has_direct_coding_metadata()) {
    auto labels =
        rules::sealing::OpenCodingLabels(history.direct_coding_metadata(), history.id(), keyring);
    if (!labels) return std::unexpected(labels.error());
    *opened.mutable_direct_coding_metadata() = std::move(*labels);
  }
  return opened;
}

base::Result<OpenReply> Opened(const Keyring& keyring, std::string_view kind,
                               std::string_view history_id,
                               const std::vector<std::string>& values) {
  OpenReply reply;
  reply.Values.resize(values.size());
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view value = values[i];
    std::optional<base::Error> failed;
    base::Result<std::string> encoded = base::Fail("");
    if (kind == kinds::kItem) {
      encoded = OpenValue<pubsub::v1::SessionHistoryItem>(
          value,
          [&](const auto& item) {
            return rules::sealing::OpenHistoryItem(item, history_id, keyring);
          },
          failed);
    } else if (kind == kinds::kEvent) {
      encoded = OpenValue<pubsub::v1::CodingThreadEvent>(
          value,
          [&](const auto& event) { return rules::sealing::OpenCodingThreadEvent(event, keyring); },
          failed);
    } else if (kind == kinds::kHistory) {
      encoded = OpenValue<histories::v1::HistoryItem>(
          value, [&](const auto& history) { return OpenHistory(history, keyring); }, failed);
    } else if (kind == kinds::kMessage) {
      encoded = OpenValue<llm::v1::LLMChatMessage>(
          value,
          [&](const auto& message) { return rules::sealing::OpenContextMessage(message, keyring); },
          failed);
    } else if (kind == kinds::kChannelEvent) {
      encoded = OpenValue<pubsub::v1::ChannelEvent>(
          value,
          [&](const auto& event) { return rules::sealing::OpenChannelEvent(event, keyring); },
          failed);
    } else if (kind == kinds::kCodingSession) {
      encoded = OpenValue<histories::v1::CodingSession>(
          value, [&](const auto& session) { return OpenCodingSession(session, keyring); }, failed);
    } else {
      return base::Fail("unknown kind of sealed content " + base::Quote(kind));
    }
    if (failed) {
      return std::unexpected(failed->Wrap(fmt::format("open {} {} of {}", kind, i + 1, count)));
    }
    if (!encoded) return std::unexpected(encoded.error());  // an encoding failure, as it is
    reply.Values[i] = std::move(*encoded);
  }
  return reply;
}

base::Result<SealReply> Sealed(const Keyring& keyring, std::string_view event) {
  auto decoded = Decode<pubsub::v1::ChannelEvent>(event);
  if (!decoded) return std::unexpected(decoded.error());
  auto sealed =
      rules::sealing::SealChannelEvent(*decoded, keyring, rules::sealing::NonceSource::Derived());
  if (!sealed) return std::unexpected(sealed.error());
  auto encoded = Encode(*sealed);
  if (!encoded) return std::unexpected(encoded.error());
  return SealReply{std::move(*encoded)};
}

}  // namespace threadcontent
