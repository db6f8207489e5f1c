#pragma once

#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include "common/v1/sealing_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace rules::sealing {

// The media ids a message mentions at any depth: the value of every set string field named
// "media_id" or ending in "_media_id", and every element of every repeated string field ending
// in "_media_ids", walking nested messages, message lists and message map values. Empty values
// are skipped; each id is listed once, in the order first met. Walks without recursion, so a
// deeply nested message cannot exhaust the stack.
std::vector<std::string> CollectMediaIds(const google::protobuf::Message& message);

// The LLM conversation ids a history item records: an LLM conversation item gives the id of its
// conversation and the conversation id of its streaming intent; a conversation group gives
// those of each member; an activity group those of each grouped item, walked the same way.
// Empty values skipped, each id once, in the order first met.
std::vector<std::string> CollectConversationIds(const pubsub::v1::SessionHistoryItem& item);

// The refs to put beside sealed content, or nothing when both lists are empty.
std::optional<common::v1::SealedRefs> MakeSealedRefs(std::vector<std::string> media_ids,
                                                     std::vector<std::string> conversation_ids);

}  // namespace rules::sealing
