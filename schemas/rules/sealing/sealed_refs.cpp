#include "schemas/rules/sealing/sealed_refs.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <string_view>
#include <unordered_set>

namespace rules::sealing {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Appends ids without repeats or empty values, keeping the order first met.
class IdList {
 public:
  void Add(const std::string& id) {
    if (!id.empty() && seen_.insert(id).second) ids_.push_back(id);
  }
  std::vector<std::string> Take() { return std::move(ids_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> ids_;
};

bool IsMediaIdField(std::string_view name) {
  return name == "media_id" || name.ends_with("_media_id");
}

bool IsMediaIdsField(std::string_view name) { return name.ends_with("_media_ids"); }

// One message being walked and the index of its next set field.
struct Frame {
  const Message* message;
  std::vector<const FieldDescriptor*> fields;
  std::size_t next = 0;
};

Frame MakeFrame(const Message& message) {
  Frame frame{&message, {}, 0};
  message.GetReflection()->ListFields(message, &frame.fields);
  return frame;
}

void AddLlmConversationIds(const pubsub::v1::SessionHistoryItemLLMConversation& conversation,
                           IdList& ids) {
  ids.Add(conversation.llm_conversation_intent().llm_conversation().id());
  ids.Add(conversation.streaming_intent().conversation_id());
}

}  // namespace

std::vector<std::string> CollectMediaIds(const Message& root) {
  IdList ids;
  std::vector<Frame> stack;
  stack.push_back(MakeFrame(root));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.fields.size()) {
      stack.pop_back();
      continue;
    }
    const FieldDescriptor* field = frame.fields[frame.next++];
    const Message& message = *frame.message;
    const auto* reflection = message.GetReflection();
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
        field->type() == FieldDescriptor::TYPE_STRING) {
      if (field->is_repeated()) {
        if (!IsMediaIdsField(field->name())) continue;
        const int n = reflection->FieldSize(message, field);
        for (int i = 0; i < n; ++i) ids.Add(reflection->GetRepeatedString(message, field, i));
      } else if (IsMediaIdField(field->name())) {
        ids.Add(reflection->GetString(message, field));
      }
      continue;
    }
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (!field->is_repeated()) {
      stack.push_back(MakeFrame(reflection->GetMessage(message, field)));
      continue;
    }
    // A message list, or a map (walked as its entries, whose values are messages or
    // scalars): push the elements in reverse so that they are walked in order.
    const int n = reflection->FieldSize(message, field);
    for (int i = n - 1; i >= 0; --i) {
      stack.push_back(MakeFrame(reflection->GetRepeatedMessage(message, field, i)));
    }
  }
  return ids.Take();
}

std::vector<std::string> CollectConversationIds(const pubsub::v1::SessionHistoryItem& item) {
  IdList ids;
  std::vector<const pubsub::v1::SessionHistoryItem*> stack{&item};
  while (!stack.empty()) {
    const pubsub::v1::SessionHistoryItem* next = stack.back();
    stack.pop_back();
    switch (next->type_case()) {
      case pubsub::v1::SessionHistoryItem::kLlmConversation:
        AddLlmConversationIds(next->llm_conversation(), ids);
        break;
      case pubsub::v1::SessionHistoryItem::kLlmConversationGroup:
        for (const auto& conversation : next->llm_conversation_group().conversations()) {
          AddLlmConversationIds(conversation, ids);
        }
        break;
      case pubsub::v1::SessionHistoryItem::kActivityGroup: {
        const auto& items = next->activity_group().items();
        for (int i = items.size() - 1; i >= 0; --i) stack.push_back(&items[i]);
        break;
      }
      default:
        break;
    }
  }
  return ids.Take();
}

std::optional<common::v1::SealedRefs> MakeSealedRefs(std::vector<std::string> media_ids,
                                                     std::vector<std::string> conversation_ids) {
  if (media_ids.empty() && conversation_ids.empty()) return std::nullopt;
  common::v1::SealedRefs refs;
  for (auto& id : media_ids) refs.add_sealed_media_ids(std::move(id));
  for (auto& id : conversation_ids) refs.add_conversation_ids(std::move(id));
  return refs;
}

}  // namespace rules::sealing
