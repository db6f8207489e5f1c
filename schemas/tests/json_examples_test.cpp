// Canonical JSON of representative messages: field names, enum names, oneof members, explicit
// presence and well-known types print exactly as the server and the command groups expect.

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "auth/private/v1/private_types.pb.h"
#include "common/v1/coding_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "templates/v1/templates_api.pb.h"
#include "testkit/message_filler.h"

namespace schemas::testing {
using namespace testkit;  // NOLINT: the reflection helpers
namespace {

namespace pb = google::protobuf;

struct JsonCase {
  const char* type;
  const char* json;
};

// Each JSON text is already canonical: parsing it and printing it again gives the same text.
const JsonCase kCases[] = {
    // A set optional field prints even when it holds its default.
    {"common.v1.CodingSessionConfiguration", R"({"networkAccess":false})"},
    {"common.v1.CodingSessionConfiguration",
     R"({"effort":"","permissionMode":"CODING_PERMISSION_MODE_INHERIT","contextFilesDisabled":true})"},
    {"pubsub.v1.SessionRef",
     R"({"kind":"VIRIR_SESSION_KIND_DIRECT_CODING","historyId":"01J0000000000000000000000A","threadId":"t-1"})"},
    {"pubsub.v1.ChannelEvent",
     R"({"id":"0b9c1a44-8f57-4c84-9a47-3f7c2d1e5b60","eventTime":"2026-12-16T21:50:46Z","joinChannelEvent":{"userId":"u1","user":{"id":"u1","name":"Review","deviceType":"DEVICE_TYPE_VIRIR","status":"CHANNEL_USER_STATUS_ONLINE"}}})"},
    {"pubsub.v1.ChannelEvent",
     R"({"id":"e1","message":{"from":{"id":"u1"},"terminateSessionIntent":{"historyId":"h1"}}})"},
    {"pubsub.v1.ChannelEvent",
     R"({"id":"e2","message":{"from":{"id":"u1"},"sealed":{"keyEpoch":3,"nonce":"AAECAwQFBgcICQoL","ciphertext":"3q2+7w=="}}})"},
    {"pubsub.v1.WorkflowChannelUser",
     R"({"id":"w1","deviceType":"DEVICE_TYPE_WORKSTATION","capabilities":["CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY","CHANNEL_CAPABILITY_SESSION_SUBJECT","CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY"]})"},
    // An enum number the schema does not know prints as a number.
    {"pubsub.v1.WorkflowChannelUser", R"({"deviceType":42})"},
    {"templates.v1.GetWorkflowTemplateResponse", R"({"template":{"id":"tpl"}})"},
    {"auth.private.v1.AccessToken",
     R"({"id":"a","userId":"u","createdAt":"1970-01-01T00:00:01Z"})"},
};

TEST(JsonExamples, CanonicalJsonRoundTripsExactly) {
  for (const JsonCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.json);
    const pb::Descriptor* type =
        pb::DescriptorPool::generated_pool()->FindMessageTypeByName(c.type);
    ASSERT_NE(type, nullptr);
    std::unique_ptr<pb::Message> message(
        pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
    const auto parsed = pb::util::JsonStringToMessage(c.json, message.get());
    ASSERT_TRUE(parsed.ok()) << parsed.ToString();
    std::string printed;
    ASSERT_TRUE(pb::util::MessageToJsonString(*message, &printed).ok());
    EXPECT_EQ(printed, c.json);
  }
}

TEST(JsonExamples, UnknownJsonFieldsAreRefused) {
  pubsub::v1::SessionRef ref;
  EXPECT_FALSE(pb::util::JsonStringToMessage(R"({"history_idd":"x"})", &ref).ok());
}

TEST(JsonExamples, GeneratedNamesAvoidCxxKeywords) {
  // `template` becomes `template_()`, and the package auth.private.v1 lives in
  // auth::private_::v1 while keeping its wire name.
  templates::v1::GetWorkflowTemplateResponse response;
  response.mutable_template_()->set_id("tpl");
  EXPECT_EQ(response.template_().id(), "tpl");

  auth::private_::v1::AccessToken token;
  EXPECT_EQ(token.GetDescriptor()->full_name(), "auth.private.v1.AccessToken");

  common::v1::CodingSessionConfiguration config;
  EXPECT_FALSE(config.has_network_access());
  config.set_network_access(false);
  EXPECT_TRUE(config.has_network_access());
}

}  // namespace
}  // namespace schemas::testing
