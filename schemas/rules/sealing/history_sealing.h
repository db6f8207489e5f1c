#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/coding_types.pb.h"
#include "common/v1/sealing_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/sealed_content.h"

namespace rules::sealing {

// Sealing the records of a sealed stored history (`history_id` is the history's id).

// Seals the whole item (id, event time and kind) in the history-item scope. The result keeps
// `id` and `event_time` in clear, holds the content in `sealed`, has no kind set, and carries
// `sealed_refs` when the item mentions any media or LLM conversation. An item that is already
// sealed is returned unchanged. An empty item id or history id fails with "invalid scope part
// %q".
base::Result<pubsub::v1::SessionHistoryItem> SealHistoryItem(
    const pubsub::v1::SessionHistoryItem& item, std::string_view history_id, const Keyring& keyring,
    const NonceSource& nonce);

// The item in clear: unchanged when it is not sealed, else the sealed item, which replaces it.
// Fails with "open history item %s: %w" (the item id, the cause), keeping the cause's kind.
base::Result<pubsub::v1::SessionHistoryItem> OpenHistoryItem(
    const pubsub::v1::SessionHistoryItem& item, std::string_view history_id,
    const Keyring& keyring);

// Seals a history's short summary, without surrounding white space, as a
// `histories.v1.HistoryItem` holding only `short_summary`; gives nothing (and no sealed summary
// is sent) when the text is blank.
base::Result<std::optional<common::v1::SealedContent>> SealHistorySummary(
    std::string_view history_id, std::string_view short_summary, const Keyring& keyring,
    const NonceSource& nonce);

// The short summary of a sealed summary.
base::Result<std::string> OpenHistorySummary(std::string_view history_id,
                                             const common::v1::SealedContent& sealed_summary,
                                             const Keyring& keyring);

// Seals a coding session's `title` and `name` into `sealed_labels` and empties them; every
// other field stays. Metadata that already has `sealed_labels` is returned unchanged.
base::Result<common::v1::CodingSessionMetadata> SealCodingLabels(
    const common::v1::CodingSessionMetadata& metadata, std::string_view history_id,
    const Keyring& keyring, const NonceSource& nonce);

// Puts the sealed `title` and `name` back and drops `sealed_labels`; metadata without
// `sealed_labels` is returned unchanged.
base::Result<common::v1::CodingSessionMetadata> OpenCodingLabels(
    const common::v1::CodingSessionMetadata& metadata, std::string_view history_id,
    const Keyring& keyring);

}  // namespace rules::sealing
