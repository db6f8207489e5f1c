#include "schemas/rules/sealing/history_sealing.h"

#include <fmt/format.h>

#include "base/text.h"
#include "histories/v1/histories_types.pb.h"
#include "schemas/rules/sealing/scope.h"
#include "schemas/rules/sealing/sealed_refs.h"

namespace rules::sealing {

using common::v1::CodingSessionMetadata;
using common::v1::SealedContent;
using pubsub::v1::SessionHistoryItem;

base::Result<SessionHistoryItem> SealHistoryItem(const SessionHistoryItem& item,
                                                 std::string_view history_id,
                                                 const Keyring& keyring, const NonceSource& nonce) {
  if (item.has_sealed()) return item;
  SessionHistoryItem whole = item;
  whole.clear_sealed_refs();
  auto sealed = Seal(keyring, HistoryItemScope(history_id, item.id()), whole, nonce);
  if (!sealed) return std::unexpected(sealed.error());

  SessionHistoryItem out;
  out.set_id(item.id());
  if (item.has_event_time()) *out.mutable_event_time() = item.event_time();
  *out.mutable_sealed() = std::move(*sealed);
  if (auto refs = MakeSealedRefs(CollectMediaIds(whole), CollectConversationIds(whole))) {
    *out.mutable_sealed_refs() = std::move(*refs);
  }
  return out;
}

base::Result<SessionHistoryItem> OpenHistoryItem(const SessionHistoryItem& item,
                                                 std::string_view history_id,
                                                 const Keyring& keyring) {
  if (!item.has_sealed()) return item;
  auto opened =
      Open<SessionHistoryItem>(keyring, HistoryItemScope(history_id, item.id()), item.sealed());
  if (!opened) {
    return std::unexpected(opened.error().Wrap(fmt::format("open history item {}", item.id())));
  }
  return opened;
}

base::Result<std::optional<SealedContent>> SealHistorySummary(std::string_view history_id,
                                                              std::string_view short_summary,
                                                              const Keyring& keyring,
                                                              const NonceSource& nonce) {
  const std::string_view trimmed = base::TrimSpace(short_summary);
  if (trimmed.empty()) return std::optional<SealedContent>();
  histories::v1::HistoryItem summary;
  summary.set_short_summary(std::string(trimmed));
  auto sealed = Seal(keyring, HistorySummaryScope(history_id), summary, nonce);
  if (!sealed) return std::unexpected(sealed.error());
  return std::optional<SealedContent>(std::move(*sealed));
}

base::Result<std::string> OpenHistorySummary(std::string_view history_id,
                                             const SealedContent& sealed_summary,
                                             const Keyring& keyring) {
  auto opened =
      Open<histories::v1::HistoryItem>(keyring, HistorySummaryScope(history_id), sealed_summary);
  if (!opened) return std::unexpected(opened.error());
  return opened->short_summary();
}

base::Result<CodingSessionMetadata> SealCodingLabels(const CodingSessionMetadata& metadata,
                                                     std::string_view history_id,
                                                     const Keyring& keyring,
                                                     const NonceSource& nonce) {
  if (metadata.has_sealed_labels()) return metadata;
  CodingSessionMetadata labels;
  labels.set_title(metadata.title());
  labels.set_name(metadata.name());
  auto sealed = Seal(keyring, CodingLabelsScope(history_id), labels, nonce);
  if (!sealed) return std::unexpected(sealed.error());
  CodingSessionMetadata out = metadata;
  out.clear_title();
  out.clear_name();
  *out.mutable_sealed_labels() = std::move(*sealed);
  return out;
}

base::Result<CodingSessionMetadata> OpenCodingLabels(const CodingSessionMetadata& metadata,
                                                     std::string_view history_id,
                                                     const Keyring& keyring) {
  if (!metadata.has_sealed_labels()) return metadata;
  auto labels =
      Open<CodingSessionMetadata>(keyring, CodingLabelsScope(history_id), metadata.sealed_labels());
  if (!labels) return std::unexpected(labels.error());
  CodingSessionMetadata out = metadata;
  out.clear_sealed_labels();
  out.set_title(labels->title());
  out.set_name(labels->name());
  return out;
}

}  // namespace rules::sealing
