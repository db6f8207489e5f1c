// Every message of the library survives the binary and the canonical JSON encodings, with every
// field set, each oneof member in turn, unknown fields and unknown enum numbers.

#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>

#include "testkit/message_filler.h"

namespace schemas::testing {
using namespace testkit;  // NOLINT: the reflection helpers
namespace {

namespace pb = google::protobuf;
using pb::util::MessageDifferencer;

std::unique_ptr<pb::Message> NewMessage(const pb::Descriptor* type) {
  const pb::Message* prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
  return std::unique_ptr<pb::Message>(prototype->New());
}

int MaxOneofMembers(const pb::Descriptor* type) {
  int most = 1;
  for (int i = 0; i < type->real_oneof_decl_count(); ++i) {
    most = std::max(most, type->oneof_decl(i)->field_count());
  }
  return most;
}

TEST(RoundTrip, BinaryAndJsonKeepEveryField) {
  for (const pb::Descriptor* type : AllMessageTypes()) {
    for (int choice = 0; choice < MaxOneofMembers(type); ++choice) {
      SCOPED_TRACE(std::string(type->full_name()) + " oneof choice " + std::to_string(choice));
      auto original = NewMessage(type);
      Fill(*original, 3, choice);

      auto from_binary = NewMessage(type);
      ASSERT_TRUE(from_binary->ParseFromString(original->SerializeAsString()));
      EXPECT_TRUE(MessageDifferencer::Equals(*original, *from_binary));

      std::string json;
      ASSERT_TRUE(pb::util::MessageToJsonString(*original, &json).ok());
      auto from_json = NewMessage(type);
      const auto status = pb::util::JsonStringToMessage(json, from_json.get());
      ASSERT_TRUE(status.ok()) << status.ToString() << "\n" << json;
      EXPECT_TRUE(MessageDifferencer::Equals(*original, *from_json)) << json;
    }
  }
}

TEST(RoundTrip, UnknownFieldsSurviveBinaryReencoding) {
  // Field 536870000, wire type varint, value 150: a field no schema declares.
  const std::string unknown("\x80\xb7\xff\xff\x0f\x96\x01", 7);
  for (const pb::Descriptor* type : AllMessageTypes()) {
    SCOPED_TRACE(type->full_name());
    auto message = NewMessage(type);
    Fill(*message, 1);
    const std::string known = message->SerializeAsString();
    auto parsed = NewMessage(type);
    ASSERT_TRUE(parsed->ParseFromString(known + unknown));
    EXPECT_EQ(parsed->SerializeAsString(), known + unknown);
  }
}

TEST(RoundTrip, UnknownEnumNumbersSurvive) {
  for (const pb::Descriptor* type : AllMessageTypes()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const pb::FieldDescriptor* field = type->field(i);
      if (field->enum_type() == nullptr || field->is_repeated()) continue;
      SCOPED_TRACE(field->full_name());
      auto message = NewMessage(type);
      message->GetReflection()->SetEnumValue(message.get(), field, 9999);

      auto parsed = NewMessage(type);
      ASSERT_TRUE(parsed->ParseFromString(message->SerializeAsString()));
      EXPECT_EQ(parsed->GetReflection()->GetEnumValue(*parsed, field), 9999);

      std::string json;
      ASSERT_TRUE(pb::util::MessageToJsonString(*message, &json).ok());
      auto from_json = NewMessage(type);
      ASSERT_TRUE(pb::util::JsonStringToMessage(json, from_json.get()).ok()) << json;
      EXPECT_EQ(from_json->GetReflection()->GetEnumValue(*from_json, field), 9999) << json;
    }
  }
}

}  // namespace
}  // namespace schemas::testing
