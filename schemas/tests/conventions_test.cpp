// Rules every schema type follows, checked over the whole library by reflection.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "schemas/schema_files.h"
#include "testkit/message_filler.h"

namespace schemas::testing {
using namespace testkit;  // NOLINT: the reflection helpers
namespace {

namespace pb = google::protobuf;

// "LLMResponseType" -> "LLM_RESPONSE_TYPE", "ChannelUserStatus" -> "CHANNEL_USER_STATUS".
std::string UpperSnake(std::string_view camel) {
  std::string out;
  for (size_t i = 0; i < camel.size(); ++i) {
    const char c = camel[i];
    const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
    if (upper && i > 0) {
      const char prev = camel[i - 1];
      const bool prev_lower_or_digit = std::islower(static_cast<unsigned char>(prev)) != 0 ||
                                       std::isdigit(static_cast<unsigned char>(prev)) != 0;
      const bool next_lower =
          i + 1 < camel.size() && std::islower(static_cast<unsigned char>(camel[i + 1])) != 0;
      const bool prev_upper = std::isupper(static_cast<unsigned char>(prev)) != 0;
      if (prev_lower_or_digit || (prev_upper && next_lower)) out += '_';
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The JSON name protobuf derives from a snake_case field name.
std::string LowerCamel(std::string_view snake) {
  std::string out;
  bool capitalize = false;
  for (char c : snake) {
    if (c == '_') {
      capitalize = true;
      continue;
    }
    out += capitalize ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    capitalize = false;
  }
  return out;
}

TEST(SchemaConventions, LibraryIsComplete) {
  // Guards the reflection walk itself: a file missing from the binary, or an empty walk, would
  // make every other check pass.
  for (std::string_view file : kSchemaFiles) {
    EXPECT_NE(pb::DescriptorPool::generated_pool()->FindFileByName(std::string(file)), nullptr)
        << file;
  }
  EXPECT_GT(AllMessageTypes().size(), 500u);
  EXPECT_GT(AllEnumTypes().size(), 50u);
  EXPECT_GT(AllServices().size(), 30u);
}

// The model enums name their values after the provider's model line instead.
const std::map<std::string, std::string> kPrefixExceptions = {
    {"models.v1.OpenAIModelType", "OPENAI_MODEL_"},
    {"models.v1.AnthropicModelType", "ANTHROPIC_MODEL_"},
    {"models.v1.GeminiModelType", "GEMINI_MODEL_"},
    {"models.v1.GrokModelType", "GROK_MODEL_"},
    {"models.v1.GroqModelType", "GROQ_MODEL_"},
    {"models.v1.DeepSeekModelType", "DEEPSEEK_MODEL_"},
};

TEST(SchemaConventions, EnumValuesCarryTheEnumPrefixAndZeroIsUnspecified) {
  for (const pb::EnumDescriptor* type : AllEnumTypes()) {
    SCOPED_TRACE(type->full_name());
    const auto exception = kPrefixExceptions.find(std::string(type->full_name()));
    const std::string prefix =
        exception != kPrefixExceptions.end() ? exception->second : UpperSnake(type->name()) + "_";
    ASSERT_GT(type->value_count(), 0);
    const pb::EnumValueDescriptor* zero = type->FindValueByNumber(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->name(), prefix + "UNSPECIFIED");
    for (int i = 0; i < type->value_count(); ++i) {
      EXPECT_TRUE(type->value(i)->name().starts_with(prefix)) << type->value(i)->name();
    }
  }
}

TEST(SchemaConventions, FieldsUseDefaultJsonNamesAndSnakeCase) {
  for (const pb::Descriptor* type : AllMessageTypes()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const pb::FieldDescriptor* field = type->field(i);
      SCOPED_TRACE(field->full_name());
      EXPECT_EQ(field->json_name(), LowerCamel(field->name()));
      for (char c : field->name()) {
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(c) || c == '_');
      }
    }
  }
}

TEST(SchemaConventions, EveryFileIsProto3) {
  for (const pb::Descriptor* type : AllMessageTypes()) {
    EXPECT_EQ(type->file()->syntax(), pb::FileDescriptor::SYNTAX_PROTO3) << type->file()->name();
  }
}

}  // namespace
}  // namespace schemas::testing
