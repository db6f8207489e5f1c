#include "virir/internal/utils/api/fireworks_client.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/fake_http_server.h"

namespace api {
namespace {

std::string Page(int first, int count, const std::string& next) {
  std::string models;
  for (int i = first; i < first + count; ++i) {
    if (!models.empty()) models += ",";
    models += R"({"name": "accounts/fireworks/models/m)" + std::to_string(i) + R"("})";
  }
  return R"({"models": [)" + models + R"(], "nextPageToken": ")" + next + R"(", "totalSize": 450})";
}

constexpr std::string_view kModels = "/v1/accounts/fireworks/models?";

class FireworksClientTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view query) { return std::string(kModels) + std::string(query); }

  testkit::FakeHttpServer server_;
  FireworksClient client_{" key \n", server_.Url("/v1/")};
};

TEST_F(FireworksClientTest, ReadsEveryPageInOrder) {
  server_.Serve(Path("filter=supports_serverless%3Dtrue&pageSize=200"), Page(0, 200, "p 2"),
                "application/json");
  server_.Serve(Path("filter=supports_serverless%3Dtrue&pageSize=200&pageToken=p+2"),
                Page(200, 200, "p3"), "application/json");
  server_.Serve(Path("filter=supports_serverless%3Dtrue&pageSize=200&pageToken=p3"),
                Page(400, 50, ""), "application/json");
  base::Result<std::vector<FireworksModel>> models = client_.ListServerlessModels(base::Context());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 450u);
  for (int i = 0; i < 450; ++i) {
    EXPECT_EQ((*models)[i].Name, "accounts/fireworks/models/m" + std::to_string(i));
  }
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.find("authorization")->second, "Bearer key");
    EXPECT_EQ(request.headers.find("content-type")->second, "application/json");
  }
}

TEST_F(FireworksClientTest, DecodesAModelWhole) {
  server_.Serve("/v1/accounts/team%2Fa/models?pageSize=200", R"({"models": [{
      "name": "accounts/team/models/llama", "displayName": "Llama", "description": "d",
      "createTime": "2026-01-01T00:00:00Z", "updateTime": "2026-02-01T00:00:00Z",
      "state": "READY", "kind": "HF_BASE_MODEL", "public": true, "contextLength": 131072,
      "supportsImageInput": true, "supportsTools": true, "supportsServerless": true,
      "deprecationDate": {"year": 2027, "month": 3, "day": 4},
      "baseModelDetails": {"parameterCount": "70000000000", "modelType": "llama", "moe": false,
                           "tunable": true},
      "deployedModelRefs": [{"name": "r", "deployment": "dep", "state": "DEPLOYED",
                             "default": true, "public": false}],
      "defaultSamplingParams": {"temperature": 0.6, "stop": ["</s>"]},
      "status": {"code": "OK", "message": "fine"},
      "somethingNew": 1}]})",
                "application/json");
  base::Result<std::vector<FireworksModel>> models =
      client_.ListModels(base::Context(), "team/a", " ");
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 1u);
  const FireworksModel& model = (*models)[0];
  EXPECT_EQ(model.DisplayName, "Llama");
  EXPECT_EQ(model.State, "READY");
  EXPECT_TRUE(model.Public);
  EXPECT_EQ(model.ContextLength, 131072);
  EXPECT_TRUE(model.SupportsImageInput && model.SupportsTools && model.SupportsServerless);
  ASSERT_TRUE(model.DeprecationDate);
  EXPECT_EQ(model.DeprecationDate->Year, 2027);
  EXPECT_EQ(model.DeprecationDate->Day, 4);
  EXPECT_EQ(model.BaseModelDetails.ParameterCount, "70000000000");
  EXPECT_TRUE(model.BaseModelDetails.Tunable);
  ASSERT_EQ(model.DeployedModelRefs.size(), 1u);
  EXPECT_EQ(model.DeployedModelRefs[0].Deployment, "dep");
  EXPECT_TRUE(model.DeployedModelRefs[0].Default);
  EXPECT_EQ(model.DefaultSampling.at("temperature"), 0.6);
  EXPECT_EQ(model.DefaultSampling.at("stop").dump(), R"(["</s>"])");
  EXPECT_EQ(model.Status.Message, "fine");
  EXPECT_TRUE(model.Extra.empty());
}

TEST_F(FireworksClientTest, FailuresEndTheWalk) {
  server_.Serve(Path("pageSize=200"), Page(0, 2, "again"), "application/json");
  server_.Serve(Path("pageSize=200&pageToken=again"), Page(2, 2, "again"), "application/json");
  base::Result<std::vector<FireworksModel>> looping = client_.ListModels(base::Context(), "", "");
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error().message(), "Fireworks returned the page token \"again\" twice");

  testkit::FakeHttpServer other;
  other.Serve("/v1/accounts/a/models?pageSize=200", Page(0, 1, "next"), "application/json");
  other.Serve("/v1/accounts/a/models?pageSize=200&pageToken=next",
              R"({"error": {"code": 404, "message": "account not found"}})", "application/json",
              404);
  other.Serve("/v1/accounts/b/models?pageSize=200", R"({"models": {}})", "application/json");
  FireworksClient client(" key ", other.Url("/v1"));
  const struct {
    std::string account;
    std::string error;
  } cases[] = {
      {"a",
       R"(Fireworks API returned status 404: {"error": {"code": 404, "message": "account not found"}})"},
      {"b",
       "failed to parse Fireworks response: json: cannot unmarshal object into field "
       "models of type array"},
  };
  for (const auto& c : cases) {
    base::Result<std::vector<FireworksModel>> models =
        client.ListModels(base::Context(), c.account, "");
    ASSERT_FALSE(models) << c.account;
    EXPECT_EQ(models.error().message(), c.error);
  }

  base::Result<std::vector<FireworksModel>> no_key =
      FireworksClient("  ", other.Url("/v1")).ListServerlessModels(base::Context());
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().message(), "FIREWORKS_API_KEY is required");

  std::string down;
  {
    testkit::FakeHttpServer gone;
    down = gone.Url("/v1");
  }
  base::Result<std::vector<FireworksModel>> unreachable =
      FireworksClient("key", down).ListModels(base::Context(), "", "");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().message().rfind("failed to call Fireworks API: ", 0), 0u)
      << unreachable.error().message();
}

}  // namespace
}  // namespace api
