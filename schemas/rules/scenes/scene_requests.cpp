#include "schemas/rules/scenes/scene_requests.h"

namespace rules::scenes {

::scenes::v1::GetSceneRequest SceneRequest(std::string_view key) {
  ::scenes::v1::GetSceneRequest request;
  request.set_key(std::string(key));
  request.set_platform(std::string(kScenePlatform));
  request.set_renderer_version(kSceneRendererVersion);
  return request;
}

::scenes::v1::GetSceneStatusRequest SceneStatusRequest(std::string_view key) {
  ::scenes::v1::GetSceneStatusRequest request;
  request.mutable_target()->set_key(std::string(key));
  request.set_platform(std::string(kScenePlatform));
  request.set_renderer_version(kSceneRendererVersion);
  return request;
}

::scenes::v1::MarkSceneSeenRequest SceneSeenRequest(std::string_view key, std::uint64_t revision) {
  ::scenes::v1::MarkSceneSeenRequest request;
  request.mutable_target()->set_key(std::string(key));
  request.set_platform(std::string(kScenePlatform));
  request.set_revision(revision);
  return request;
}

::scenes::v1::ResetSeenScenesRequest ResetSeenScenesRequest() {
  ::scenes::v1::ResetSeenScenesRequest request;
  request.set_platform(std::string(kScenePlatform));
  return request;
}

bool IsSceneStillToShow(const ::scenes::v1::GetSceneStatusResponse& status) {
  return status.playable_revision() != 0 && !status.has_seen();
}

PlayableScene PlayableSceneOf(const ::scenes::v1::GetSceneResponse& reply) {
  return {reply.scene().revision(), reply.scene().document().data()};
}

}  // namespace rules::scenes
