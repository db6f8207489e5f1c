#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "histories/v1/histories_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "virir/internal/tokenhost/content_records.h"

namespace threadcontent {

// The work behind Content.Open: decodes each value as the record of `kind` and opens it with the
// keyring, counting from 1:
//   "item"            pubsub.v1.SessionHistoryItem, opened under `history_id`;
//   "event"           pubsub.v1.CodingThreadEvent;
//   "history"         histories.v1.HistoryItem (summary and coding labels, see OpenHistory);
//   "message"         llm.v1.LLMChatMessage;
//   "channel-event"   pubsub.v1.ChannelEvent;
//   "coding-session"  histories.v1.CodingSession, its labels opened under the record's own
//                     history id.
// Fails whole, without a partial reply: "unknown kind of sealed content %q" (checked value by
// value, so no values give an empty reply whatever the kind), and "open %s %d of %d: %w" (kind,
// position, count, cause) for a value that does not decode or open.
base::Result<OpenReply> Opened(const rules::sealing::Keyring& keyring, std::string_view kind,
                               std::string_view history_id, const std::vector<std::string>& values);

// The work behind Content.Seal: decodes the pubsub.v1.ChannelEvent, seals it for the live
// channel (an event that needs no sealing, such as one whose intent always travels in clear,
// comes back unchanged) and encodes the result.
base::Result<SealReply> Sealed(const rules::sealing::Keyring& keyring, std::string_view event);

// A stored history as its reader sees it: a history not marked sealed unchanged; else a copy
// with the short summary opened from `sealed_summary` and the coding labels of
// `direct_coding_metadata` opened, both under the history's own id. The copy keeps `sealed` and
// `sealed_summary`.
base::Result<histories::v1::HistoryItem> OpenHistory(const histories::v1::HistoryItem& history,
                                                     const rules::sealing::Keyring& keyring);

}  // namespace threadcontent
