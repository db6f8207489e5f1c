#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <vector>

namespace testkit {

// Every message type declared in the schema library's files, nested types included.
std::vector<const google::protobuf::Descriptor*> AllMessageTypes();
// Every enum type declared in the schema library's files, nested types included.
std::vector<const google::protobuf::EnumDescriptor*> AllEnumTypes();
// Every service declared in the schema library's files.
std::vector<const google::protobuf::ServiceDescriptor*> AllServices();

// Sets every field of `message` to a value that is not its default, recursing into message
// fields up to `depth` levels. For a oneof, the member named by `oneof_choice` modulo the member
// count is set. Deterministic: the same arguments always give the same message.
void Fill(google::protobuf::Message& message, int depth = 3, int oneof_choice = 0);

}  // namespace testkit
