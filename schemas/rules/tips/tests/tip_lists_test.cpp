#include "schemas/rules/tips/tip_lists.h"

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <string>

#include "testkit/bytes.h"

#include "tips/v1/tips_admin_api.pb.h"

namespace rules::tips {
namespace {

using ::testkit::WireHex;
using ::tips::v1::ListTipsResponse;
using ::tips::v1::Tip;

Tip* AddTip(ListTipsResponse& list, const char* key, const char* scene, std::uint64_t revision,
            const char* cover = "", std::uint64_t cover_revision = 0) {
  Tip* tip = list.add_tips();
  tip->set_key(key);
  tip->set_scene_key(scene);
  tip->set_playable_scene_revision(revision);
  tip->set_cover_scene_key(cover);
  tip->set_playable_cover_scene_revision(cover_revision);
  return tip;
}

TEST(TipLists, RequestNamesThisAppsPlatformAndRenderer) {
  EXPECT_EQ(WireHex(TipsRequest()), "0a 03 6d 61 63 10 2a");
  std::string json;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(TipsRequest(), &json).ok());
  EXPECT_EQ(json, R"({"platform":"mac","rendererVersion":42})");
}

TEST(TipLists, FetchesEachSceneOnceAtTheLaterTipsRevision) {
  ListTipsResponse list;
  AddTip(list, "t1", "code", 3, "code-cover", 1);
  AddTip(list, "t2", "code", 4);
  AddTip(list, "t3", "dash", 0, "dash-cover", 0);  // nothing playable: no fetch
  AddTip(list, "t4", "", 9, "held", 2);            // no scene key; a cover held as it is
  EXPECT_EQ(ScenesToFetch(list, {{"held", 2}, {"code", 3}}),
            (std::vector<SceneToFetch>{{"code", 4}, {"code-cover", 1}}));
  EXPECT_EQ(ScenesToFetch(list, {{"held", 1}, {"code", 4}, {"code-cover", 1}}),
            (std::vector<SceneToFetch>{{"held", 2}}));
  EXPECT_TRUE(ScenesToFetch(ListTipsResponse(), {}).empty());
}

TEST(TipLists, OtherTipsAreThoseWithAnotherKeyInListOrder) {
  ListTipsResponse list;
  AddTip(list, "a", "", 0);
  AddTip(list, "b", "", 0);
  AddTip(list, "a", "", 0);
  AddTip(list, "c", "", 0);
  const auto others = OtherTips(list, "a");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0]->key(), "b");
  EXPECT_EQ(others[1]->key(), "c");
}

TEST(TipLists, WireFormsOfTips) {
  EXPECT_EQ(Tip().SerializeAsString(), "");
  Tip tip;
  tip.set_key("a");
  EXPECT_EQ(WireHex(tip), "0a 01 61");
  tip.Clear();
  tip.set_position(-1);
  EXPECT_EQ(WireHex(tip), "40 ff ff ff ff ff ff ff ff ff 01");
  tip.Clear();
  tip.mutable_published_at();
  EXPECT_EQ(WireHex(tip), "52 00");
  tip.Clear();
  tip.add_platforms("mac");
  tip.add_platforms("mac");
  EXPECT_EQ(WireHex(tip), "3a 03 6d 61 63 3a 03 6d 61 63");
  tip.Clear();
  tip.set_revision(UINT64_MAX);
  Tip back;
  ASSERT_TRUE(back.ParseFromString(tip.SerializeAsString()));
  EXPECT_EQ(back.revision(), UINT64_MAX);

  // A field the schema does not know survives and takes part in equality.
  Tip unknown;
  ASSERT_TRUE(
      unknown.ParseFromString(std::string("\x0a\x01"
                                          "a"
                                          "\x6a\x01x",
                                          6)));
  EXPECT_EQ(WireHex(unknown), "0a 01 61 6a 01 78");
  Tip known_only;
  known_only.set_key("a");
  EXPECT_NE(unknown.SerializeAsString(), known_only.SerializeAsString());

  // A publish request with the tip's first eight fields encodes as that tip.
  ::tips::v1::PublishTipRequest publish;
  publish.set_key("k");
  publish.set_title("T");
  publish.add_platforms("mac");
  publish.set_position(2);
  Tip same;
  same.set_key("k");
  same.set_title("T");
  same.add_platforms("mac");
  same.set_position(2);
  EXPECT_EQ(publish.SerializeAsString(), same.SerializeAsString());
  ::tips::v1::PublishTipResponse published;
  EXPECT_EQ(published.SerializeAsString(), "");
  published.mutable_tip();
  EXPECT_EQ(WireHex(published), "0a 00");
  EXPECT_EQ(::tips::v1::DeleteTipRequest().SerializeAsString(), "");
}

}  // namespace
}  // namespace rules::tips
