#include "virir/internal/utils/acp/session.h"

#include <gtest/gtest.h>

#include "virir/internal/utils/acp/message.h"

namespace acp {
namespace {

TEST(ACPMessageTest, LinesRoundTrip) {
  base::Result<Message> request = DecodeMessage(
      R"({"jsonrpc":"2.0","id":0,"method":"session/request_permission","params":{"a":[1]}})");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->IsRequest());
  EXPECT_EQ(request->ID, "0");
  EXPECT_EQ(request->Params, R"({"a":[1]})");

  base::Result<Message> response = DecodeMessage(
      R"({"jsonrpc":"2.0","id":"7","error":{"code":-32000,"message":"no","data":{}}})");
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->IsResponse());
  EXPECT_EQ(response->ID, R"("7")");
  EXPECT_EQ(response->Error->Code, -32000);
  EXPECT_EQ(EncodeMessage(*response),
            R"({"jsonrpc":"2.0","id":"7","error":{"code":-32000,"message":"no"}})");

  Message notification;
  notification.Method = "session/cancel";
  notification.Params = R"({"sessionId":"s"})";
  EXPECT_EQ(EncodeMessage(notification),
            R"({"jsonrpc":"2.0","method":"session/cancel","params":{"sessionId":"s"}})");

  for (std::string_view bad : {"[]", "not json", R"({"method":3})", R"({"error":"x"})",
                               R"({"id":1,"error":{"code":1.5}})"}) {
    EXPECT_FALSE(DecodeMessage(bad)) << bad;
  }
  EXPECT_FALSE(DecodeMessage(std::string(200, '[') + std::string(200, ']')));
}

TEST(ACPSessionTest, InitializeAnswer) {
  base::Result<Initialized> full = DecodeInitialized(
      R"({"protocolVersion":1,"agentInfo":{"name":"antigravity","version":"1.6.0"},
          "agentCapabilities":{"promptCapabilities":{"image":true},
          "_meta":{"antigravity":{"systemPrompt":{"append":true}}}}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Info.Name, "antigravity");
  EXPECT_EQ(full->Info.Version, "1.6.0");
  EXPECT_TRUE(full->Capabilities.Image);
  EXPECT_TRUE(full->Capabilities.AppendSystemPrompt);

  // Members of unexpected types read as absent.
  base::Result<Initialized> odd = DecodeInitialized(
      R"({"agentInfo":{"version":7},"agentCapabilities":{"_meta":{"antigravity":{"systemPrompt":{"append":"yes"}}}}})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->Info.Version, "");
  EXPECT_FALSE(odd->Capabilities.AppendSystemPrompt);
  EXPECT_FALSE(DecodeInitialized("[]"));
}

TEST(ACPSessionTest, ConfigOptions) {
  base::Result<Session> session =
      DecodeSession(R"({"sessionId":"s1","models":{"a":1},"configOptions":[
      {"id":"model","name":"Model","category":"model","type":"select","currentValue":"m1",
       "options":[{"value":"m1","name":"One","description":"first"},{"value":"m2","name":"Two"},{"name":"no value"}]},
      {"id":"thought_level","type":"select","currentValue":"low",
       "options":[{"group":"g","name":"G","options":[{"value":"low"},{"value":"high"}]}]},
      {"id":"fast","type":"boolean","currentValue":true},
      {"name":"no id"}, 7]})");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->SessionID, "s1");
  EXPECT_EQ(session->Models, R"({"a":1})");
  ASSERT_EQ(session->ConfigOptions.size(), 3u);
  const ConfigOption& model = session->ConfigOptions[0];
  EXPECT_EQ(model.Name, "Model");
  EXPECT_EQ(model.Category, "model");
  ASSERT_EQ(model.Values.size(), 2u);
  EXPECT_EQ(model.Values[0].Description, "first");
  EXPECT_TRUE(model.Offers("m2"));
  EXPECT_FALSE(model.Offers("m3"));
  EXPECT_TRUE(FindConfigOption(session->ConfigOptions, "thought_level")->Offers("high"));
  EXPECT_EQ(FindConfigOption(session->ConfigOptions, "fast")->CurrentValue, "true");
  EXPECT_EQ(FindConfigOption(session->ConfigOptions, "missing"), nullptr);

  base::Result<std::vector<ConfigOption>> changed =
      DecodeConfigOptions(R"({"configOptions":null})");
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->empty());
}

}  // namespace
}  // namespace acp
