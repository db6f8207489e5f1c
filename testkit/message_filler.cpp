#include "testkit/message_filler.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/reflection.h>

#include <string>

#include "schemas/schema_files.h"

namespace testkit {
namespace {

namespace pb = google::protobuf;

void CollectMessages(const pb::Descriptor* type, std::vector<const pb::Descriptor*>& out) {
  if (type->options().map_entry()) return;
  out.push_back(type);
  for (int i = 0; i < type->nested_type_count(); ++i) CollectMessages(type->nested_type(i), out);
}

void CollectEnums(const pb::Descriptor* type, std::vector<const pb::EnumDescriptor*>& out) {
  for (int i = 0; i < type->enum_type_count(); ++i) out.push_back(type->enum_type(i));
  for (int i = 0; i < type->nested_type_count(); ++i) CollectEnums(type->nested_type(i), out);
}

template <typename Visit>
void ForEachFile(Visit visit) {
  for (std::string_view name : schemas::kSchemaFiles) {
    const pb::FileDescriptor* file =
        pb::DescriptorPool::generated_pool()->FindFileByName(std::string(name));
    if (file != nullptr) visit(file);
  }
}

const pb::EnumValueDescriptor* NonDefaultValue(const pb::FieldDescriptor* field) {
  const pb::EnumDescriptor* type = field->enum_type();
  return type->value(type->value_count() > 1 ? 1 : 0);
}

void SetScalar(pb::Message& message, const pb::FieldDescriptor* field, int seed) {
  const pb::Reflection* r = message.GetReflection();
  const bool repeated = field->is_repeated();
  const std::string text = std::string(field->name()) + "-" + std::to_string(seed);
  switch (field->cpp_type()) {
#define DIRERI_SET(CPPTYPE, Setter, value)    \
  case pb::FieldDescriptor::CPPTYPE:          \
    if (repeated)                             \
      r->Add##Setter(&message, field, value); \
    else                                      \
      r->Set##Setter(&message, field, value); \
    break;
    DIRERI_SET(CPPTYPE_INT32, Int32, -(seed + 7))
    DIRERI_SET(CPPTYPE_INT64, Int64, -(int64_t{1} << 40) - seed)
    DIRERI_SET(CPPTYPE_UINT32, UInt32, 4000000000u - seed)
    DIRERI_SET(CPPTYPE_UINT64, UInt64, (uint64_t{1} << 60) + seed)
    DIRERI_SET(CPPTYPE_DOUBLE, Double, 0.25 + seed)
    DIRERI_SET(CPPTYPE_FLOAT, Float, 1.5f + seed)
    DIRERI_SET(CPPTYPE_BOOL, Bool, true)
    DIRERI_SET(CPPTYPE_STRING, String, text)
    DIRERI_SET(CPPTYPE_ENUM, Enum, NonDefaultValue(field))
#undef DIRERI_SET
    case pb::FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
}

void FillField(pb::Message& message, const pb::FieldDescriptor* field, int depth, int seed) {
  const pb::Reflection* r = message.GetReflection();
  if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) {
    SetScalar(message, field, seed);
    if (field->is_repeated()) SetScalar(message, field, seed + 1);
    return;
  }
  const pb::Descriptor* type = field->message_type();
  if (type->full_name() == "google.protobuf.Timestamp" ||
      type->full_name() == "google.protobuf.Duration") {
    pb::Message* value =
        field->is_repeated() ? r->AddMessage(&message, field) : r->MutableMessage(&message, field);
    value->GetReflection()->SetInt64(value, type->FindFieldByName("seconds"), 1700000000 + seed);
    value->GetReflection()->SetInt32(value, type->FindFieldByName("nanos"), 500000000);
    return;
  }
  if (type->full_name() == "google.protobuf.FieldMask") {
    pb::Message* value =
        field->is_repeated() ? r->AddMessage(&message, field) : r->MutableMessage(&message, field);
    value->GetReflection()->AddString(value, type->FindFieldByName("paths"), "title");
    return;
  }
  if (type->full_name() == "google.protobuf.Struct" ||
      type->full_name() == "google.protobuf.Value" ||
      type->full_name() == "google.protobuf.ListValue") {
    // The JSON form of these is a plain JSON value; an empty one round-trips exactly.
    if (field->is_repeated())
      r->AddMessage(&message, field);
    else
      r->MutableMessage(&message, field);
    if (type->full_name() == "google.protobuf.Value") {
      pb::Message* value = field->is_repeated() ? r->MutableRepeatedMessage(&message, field, 0)
                                                : r->MutableMessage(&message, field);
      value->GetReflection()->SetString(value, type->FindFieldByName("string_value"), "v");
    }
    return;
  }
  if (field->is_map()) {
    pb::Message* entry = r->AddMessage(&message, field);
    FillField(*entry, type->map_key(), depth, seed);
    FillField(*entry, type->map_value(), depth - 1, seed);
    return;
  }
  if (depth <= 0) return;
  pb::Message* value =
      field->is_repeated() ? r->AddMessage(&message, field) : r->MutableMessage(&message, field);
  Fill(*value, depth - 1, seed);
}

}  // namespace

std::vector<const pb::Descriptor*> AllMessageTypes() {
  std::vector<const pb::Descriptor*> out;
  ForEachFile([&](const pb::FileDescriptor* file) {
    for (int i = 0; i < file->message_type_count(); ++i)
      CollectMessages(file->message_type(i), out);
  });
  return out;
}

std::vector<const pb::EnumDescriptor*> AllEnumTypes() {
  std::vector<const pb::EnumDescriptor*> out;
  ForEachFile([&](const pb::FileDescriptor* file) {
    for (int i = 0; i < file->enum_type_count(); ++i) out.push_back(file->enum_type(i));
    for (int i = 0; i < file->message_type_count(); ++i) CollectEnums(file->message_type(i), out);
  });
  return out;
}

std::vector<const pb::ServiceDescriptor*> AllServices() {
  std::vector<const pb::ServiceDescriptor*> out;
  ForEachFile([&](const pb::FileDescriptor* file) {
    for (int i = 0; i < file->service_count(); ++i) out.push_back(file->service(i));
  });
  return out;
}

void Fill(pb::Message& message, int depth, int oneof_choice) {
  const pb::Descriptor* type = message.GetDescriptor();
  for (int i = 0; i < type->field_count(); ++i) {
    const pb::FieldDescriptor* field = type->field(i);
    const pb::OneofDescriptor* oneof = field->real_containing_oneof();
    if (oneof != nullptr && oneof->field(oneof_choice % oneof->field_count()) != field) continue;
    FillField(message, field, depth, i);
  }
}

}  // namespace testkit
