#pragma once

// The tips list: the request, which scenes a listed tip needs fetched, and the other tips shown
// beside an open one.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tips/v1/tips_api.pb.h"
#include "tips/v1/tips_types.pb.h"

namespace rules::tips {

// The tips for this app: platform "mac", scene renderer 42 (the pair of the scene requests).
::tips::v1::ListTipsRequest TipsRequest();

// A scene that a listed tip plays or shows as its cover, at the revision this app can play.
struct SceneToFetch {
  std::string key;
  std::uint64_t revision = 0;
  bool operator==(const SceneToFetch&) const = default;
};

// Walks the tips in list order recording, for each tip, its scene and its cover scene at their
// playable revisions (0 records nothing; a later record of a key replaces the earlier one; a
// scene without a key is skipped). Returns the recorded scenes that `held` (key to revision of
// the scenes this app holds) does not hold at exactly that revision, in the order their keys
// were first recorded. Each key is fetched at most once.
std::vector<SceneToFetch> ScenesToFetch(
    const ::tips::v1::ListTipsResponse& tips,
    const std::map<std::string, std::uint64_t, std::less<>>& held);

// The tips shown beside the open tip: every listed tip with another key, in list order.
std::vector<const ::tips::v1::Tip*> OtherTips(const ::tips::v1::ListTipsResponse& tips,
                                              std::string_view open_key);

}  // namespace rules::tips
