#include "schemas/rules/llm/enum_names.h"

#include <string>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

// Every named value of `descriptor` survives the trip through its name without `prefix`.
template <typename ToName, typename FromName>
void ExpectRoundTrip(const google::protobuf::EnumDescriptor* descriptor, std::string_view prefix,
                     ToName to_name, FromName from_name) {
  for (int i = 0; i < descriptor->value_count(); ++i) {
    const google::protobuf::EnumValueDescriptor* value = descriptor->value(i);
    const std::string expected = value->name().substr(prefix.size());
    EXPECT_EQ(to_name(value->number()), expected);
    EXPECT_EQ(static_cast<int>(from_name(expected)), value->number()) << expected;
  }
}

TEST(NameTableTest, EveryValueRoundTrips) {
  ExpectRoundTrip(v1::LLMConversationType_descriptor(), "LLM_CONVERSATION_TYPE_",
                  ConversationTypeName, ConversationTypeFromName);
  ExpectRoundTrip(v1::LLMResponseStatus_descriptor(), "LLM_RESPONSE_STATUS_", ResponseStatusName,
                  ResponseStatusFromName);
  ExpectRoundTrip(v1::LLMChatFormatType_descriptor(), "LLM_CHAT_FORMAT_TYPE_", ChatFormatName,
                  ChatFormatFromName);
  ExpectRoundTrip(v1::LLMChatMessageRole_descriptor(), "LLM_CHAT_MESSAGE_ROLE_", ChatRoleName,
                  ChatRoleFromName);
  ExpectRoundTrip(v1::LLMResponseType_descriptor(), "LLM_RESPONSE_TYPE_", ResponseTypeName,
                  ResponseTypeFromName);
}

TEST(NameTableTest, UnknownNamesAndNumbersBecomeUnspecified) {
  for (const char* name : {"", "markdown", "Markdown", "LLM_CHAT_FORMAT_TYPE_MARKDOWN", " TEXT"}) {
    EXPECT_EQ(ChatFormatFromName(name), v1::LLM_CHAT_FORMAT_TYPE_UNSPECIFIED) << name;
  }
  EXPECT_EQ(ChatRoleFromName("user"), v1::LLM_CHAT_MESSAGE_ROLE_UNSPECIFIED);
  EXPECT_EQ(ConversationTypeFromName("IMPLEMENTATION"), v1::LLM_CONVERSATION_TYPE_UNSPECIFIED);
  EXPECT_EQ(ResponseTypeFromName("IMPLEMENTATION"), v1::LLM_RESPONSE_TYPE_UNSPECIFIED);
  // The reserved response type and the numbers below the first format are nameless.
  EXPECT_EQ(ResponseTypeName(2), "UNSPECIFIED");
  for (const int number : {1, 4, 8, -1}) EXPECT_EQ(ChatFormatName(number), "UNSPECIFIED");
  EXPECT_EQ(ConversationTypeName(99), "UNSPECIFIED");
  EXPECT_EQ(ResponseStatusName(5), "UNSPECIFIED");
  EXPECT_EQ(ChatRoleName(4), "UNSPECIFIED");
}

TEST(PrefixRuleTest, CostUnitsAndStatusesInLowerCase) {
  struct Case {
    int number;
    const char* name;
  };
  const Case units[] = {{0, "unspecified"}, {1, "token"},  {2, "call"},
                        {3, "image"},       {4, "second"}, {5, "gb_day"}};
  for (const Case& c : units) {
    EXPECT_EQ(CostUnitName(c.number), c.name);
    EXPECT_EQ(CostUnitFromName(c.name), c.number);
  }
  const Case statuses[] = {{0, "unspecified"},
                           {1, "exact"},
                           {2, "estimated"},
                           {3, "partially_estimated"},
                           {4, "unavailable"}};
  for (const Case& c : statuses) {
    EXPECT_EQ(CostEstimateStatusName(c.number), c.name);
    EXPECT_EQ(CostEstimateStatusFromName(c.name), c.number);
  }
  // Any letter case reads; names without a value read as 0.
  EXPECT_EQ(CostEstimateStatusFromName("Exact"), v1::LLM_COST_ESTIMATE_STATUS_EXACT);
  EXPECT_EQ(CostUnitFromName("GB_Day"), v1::LLM_COST_UNIT_GB_DAY);
  for (const char* name : {"turn", "", "LLM_COST_UNIT_TOKEN", "tokens", "token "}) {
    EXPECT_EQ(CostUnitFromName(name), v1::LLM_COST_UNIT_UNSPECIFIED) << name;
  }
  EXPECT_EQ(CostEstimateStatusFromName("partially estimated"),
            v1::LLM_COST_ESTIMATE_STATUS_UNSPECIFIED);
  // A number without a name reads as its digits.
  EXPECT_EQ(CostUnitName(9), "9");
  EXPECT_EQ(CostEstimateStatusName(-3), "-3");
}

}  // namespace
}  // namespace rules::llm
