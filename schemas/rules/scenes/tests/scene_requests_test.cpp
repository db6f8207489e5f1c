#include "schemas/rules/scenes/scene_requests.h"

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <string>

#include "testkit/bytes.h"

namespace rules::scenes {
namespace {

using testkit::Json;
using testkit::WireHex;

TEST(SceneRequests, RequestsEncodeAsTheServiceExpects) {
  EXPECT_EQ(WireHex(SceneRequest("code")), "0a 04 63 6f 64 65 12 03 6d 61 63 18 2a");
  EXPECT_EQ(Json(SceneRequest("code")), R"({"key":"code","platform":"mac","rendererVersion":42})");
  EXPECT_EQ(WireHex(SceneStatusRequest("code")), "0a 06 0a 04 63 6f 64 65 12 03 6d 61 63 18 2a");
  EXPECT_EQ(WireHex(SceneSeenRequest("code", 3)), "0a 06 0a 04 63 6f 64 65 12 03 6d 61 63 18 03");
  EXPECT_EQ(Json(SceneSeenRequest("code", 7)),
            R"({"target":{"key":"code"},"platform":"mac","revision":"7"})");
  EXPECT_EQ(WireHex(ResetSeenScenesRequest()), "12 03 6d 61 63");
}

TEST(SceneRequests, ATargetKeyThatIsEmptyIsStillSet) {
  ::scenes::v1::SceneTarget empty_key;
  empty_key.set_key("");
  EXPECT_EQ(WireHex(empty_key), "0a 00");
  EXPECT_EQ(Json(empty_key), R"({"key":""})");
  ::scenes::v1::SceneTarget back;
  ASSERT_TRUE(back.ParseFromString(empty_key.SerializeAsString()));
  EXPECT_EQ(back.target_case(), ::scenes::v1::SceneTarget::kKey);
  EXPECT_EQ(Json(::scenes::v1::SceneTarget()), "{}");

  // Field 1 then field 2 on the wire: the later member wins.
  ::scenes::v1::SceneTarget both;
  ASSERT_TRUE(both.ParseFromString(std::string("\x0a\x01k\x12\x01w", 6)));
  EXPECT_EQ(both.target_case(), ::scenes::v1::SceneTarget::kWorkflowId);
  EXPECT_EQ(both.key(), "");
  ::scenes::v1::SceneTarget from_json;
  EXPECT_FALSE(
      google::protobuf::util::JsonStringToMessage(R"({"key":"a","workflowId":"b"})", &from_json)
          .ok());
}

TEST(SceneRequests, AStatusShowsOnlyAPlayableUnseenScene) {
  ::scenes::v1::GetSceneStatusResponse status;
  status.set_key("onboarding");
  EXPECT_FALSE(IsSceneStillToShow(status));
  EXPECT_EQ(WireHex(status), "0a 0a 6f 6e 62 6f 61 72 64 69 6e 67");
  status.set_playable_revision(5);
  EXPECT_TRUE(IsSceneStillToShow(status));
  status.mutable_seen();
  EXPECT_FALSE(IsSceneStillToShow(status));
}

TEST(SceneRequests, AnAbsentSceneReadsAsRevisionZeroWithoutDocument) {
  const PlayableScene none = PlayableSceneOf(::scenes::v1::GetSceneResponse());
  EXPECT_EQ(none.revision, 0u);
  EXPECT_EQ(none.document, "");

  ::scenes::v1::GetSceneResponse reply;
  reply.mutable_scene()->set_revision(UINT64_MAX);
  reply.mutable_scene()->mutable_document()->set_data("{\"schemaVersion\":1}");
  reply.mutable_scene()->mutable_document()->set_mime_type("application/json");
  ::scenes::v1::GetSceneResponse back;
  ASSERT_TRUE(back.ParseFromString(reply.SerializeAsString()));
  const PlayableScene scene = PlayableSceneOf(back);
  EXPECT_EQ(scene.revision, UINT64_MAX);
  EXPECT_EQ(scene.document, "{\"schemaVersion\":1}");
}

TEST(SceneRequests, UnknownFieldsSurviveAfterTheKnownOnes) {
  ::scenes::v1::SceneSeen seen;
  ASSERT_TRUE(seen.ParseFromString(std::string("\x4a\x01z\x12\x03mac", 8)));
  EXPECT_EQ(seen.platform(), "mac");
  EXPECT_EQ(WireHex(seen), "12 03 6d 61 63 4a 01 7a");
}

}  // namespace
}  // namespace rules::scenes
