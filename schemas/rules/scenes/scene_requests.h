#pragma once

// What the desktop app asks of the scene service, and how it reads the answers.

#include <cstdint>
#include <string>
#include <string_view>

#include "scenes/v1/scenes_admin_api.pb.h"
#include "scenes/v1/scenes_api.pb.h"

namespace rules::scenes {

// The platform word and scene-renderer version of every scene and tip request of this app.
inline constexpr std::string_view kScenePlatform = "mac";
inline constexpr std::uint32_t kSceneRendererVersion = 42;

// The playable revision of the scene `key`.
::scenes::v1::GetSceneRequest SceneRequest(std::string_view key);

// Whether the scene `key` is still to be shown.
::scenes::v1::GetSceneStatusRequest SceneStatusRequest(std::string_view key);

// Records that revision `revision` (as received with the scene) of `key` was shown.
::scenes::v1::MarkSceneSeenRequest SceneSeenRequest(std::string_view key, std::uint64_t revision);

// Forgets which scenes the calling account has seen on this platform (no user named: the
// reset is for the caller).
::scenes::v1::ResetSeenScenesRequest ResetSeenScenesRequest();

// A scene is still to be shown exactly when a revision can be played (not 0) and no seen record
// came back; a seen record means seen, whatever the playable revision.
bool IsSceneStillToShow(const ::scenes::v1::GetSceneStatusResponse& status);

// What the app plays: the revision it reports back when the scene was shown, and the scene
// document's bytes (empty when the answer has no scene or no document).
struct PlayableScene {
  std::uint64_t revision = 0;
  std::string document;
};
PlayableScene PlayableSceneOf(const ::scenes::v1::GetSceneResponse& reply);

}  // namespace rules::scenes
