#include "virir/internal/networking/zeru/walk_proto_messages.h"

#include <vector>

namespace zeru {

void walkProtoMessages(google::protobuf::Message* message,
                       const std::function<bool(google::protobuf::Message&)>& visitor) {
  using google::protobuf::FieldDescriptor;
  if (message == nullptr || !visitor(*message)) return;
  const google::protobuf::Reflection* reflection = message->GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(*message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_map()) {
      const FieldDescriptor* value = field->message_type()->map_value();
      if (value->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
      const int count = reflection->FieldSize(*message, field);
      for (int i = 0; i < count; ++i) {
        google::protobuf::Message* entry = reflection->MutableRepeatedMessage(message, field, i);
        walkProtoMessages(entry->GetReflection()->MutableMessage(entry, value), visitor);
      }
    } else if (field->is_repeated()) {
      const int count = reflection->FieldSize(*message, field);
      for (int i = 0; i < count; ++i) {
        walkProtoMessages(reflection->MutableRepeatedMessage(message, field, i), visitor);
      }
    } else {
      walkProtoMessages(reflection->MutableMessage(message, field), visitor);
    }
  }
}

}  // namespace zeru
