#include "schemas/rules/tips/tip_lists.h"

#include "schemas/rules/scenes/scene_requests.h"

namespace rules::tips {

::tips::v1::ListTipsRequest TipsRequest() {
  ::tips::v1::ListTipsRequest request;
  request.set_platform(std::string(scenes::kScenePlatform));
  request.set_renderer_version(scenes::kSceneRendererVersion);
  return request;
}

std::vector<SceneToFetch> ScenesToFetch(
    const ::tips::v1::ListTipsResponse& tips,
    const std::map<std::string, std::uint64_t, std::less<>>& held) {
  std::vector<SceneToFetch> recorded;
  std::map<std::string_view, std::size_t> index;  // key to its place in `recorded`
  auto record = [&](const std::string& key, std::uint64_t revision) {
    if (revision == 0 || key.empty()) return;
    const auto [it, added] = index.emplace(key, recorded.size());
    if (added) {
      recorded.push_back({key, revision});
    } else {
      recorded[it->second].revision = revision;
    }
  };
  for (const ::tips::v1::Tip& tip : tips.tips()) {
    record(tip.scene_key(), tip.playable_scene_revision());
    record(tip.cover_scene_key(), tip.playable_cover_scene_revision());
  }
  std::vector<SceneToFetch> fetch;
  for (SceneToFetch& scene : recorded) {
    const auto it = held.find(scene.key);
    if (it == held.end() || it->second != scene.revision) fetch.push_back(std::move(scene));
  }
  return fetch;
}

std::vector<const ::tips::v1::Tip*> OtherTips(const ::tips::v1::ListTipsResponse& tips,
                                              std::string_view open_key) {
  std::vector<const ::tips::v1::Tip*> others;
  for (const ::tips::v1::Tip& tip : tips.tips()) {
    if (tip.key() != open_key) others.push_back(&tip);
  }
  return others;
}

}  // namespace rules::tips
