#include "app/core/recent_workflows.h"

#include "base/text.h"
#include "platform/json/coder.h"

namespace core {

namespace {

base::Result<std::optional<bool>> OptionalBool(const nlohmann::json& object,
                                               std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<bool>();
  if (!it->is_boolean()) return base::Fail("missing or invalid \"" + std::string(name) + "\"");
  return std::optional<bool>(it->get<bool>());
}

}  // namespace

nlohmann::json RecentWorkflow::ToJSON() const {
  nlohmann::json value = {{"id", id}, {"title", title}};
  if (piRepoKey) value["piRepoKey"] = *piRepoKey;
  if (avatarIconMetadata) value["avatarIconMetadata"] = *avatarIconMetadata;
  if (voiceStreamingEnabled) value["voiceStreamingEnabled"] = *voiceStreamingEnabled;
  if (claudeCodeRepoKey) value["claudeCodeRepoKey"] = *claudeCodeRepoKey;
  if (codexRepoKey) value["codexRepoKey"] = *codexRepoKey;
  if (antigravityRepoKey) value["antigravityRepoKey"] = *antigravityRepoKey;
  if (primeVirirRepoKey) value["primeVirirRepoKey"] = *primeVirirRepoKey;
  return value;
}

base::Result<RecentWorkflow> RecentWorkflow::FromJSON(const nlohmann::json& value) {
  namespace json = platform::json;
  RecentWorkflow workflow;
  auto id = json::RequiredString(value, "id");
  if (!id) return std::unexpected(id.error());
  auto title = json::RequiredString(value, "title");
  if (!title) return std::unexpected(title.error());
  workflow.id = std::move(*id);
  workflow.title = std::move(*title);
  for (auto [name, field] : {std::pair{"piRepoKey", &RecentWorkflow::piRepoKey},
                             std::pair{"claudeCodeRepoKey", &RecentWorkflow::claudeCodeRepoKey},
                             std::pair{"codexRepoKey", &RecentWorkflow::codexRepoKey},
                             std::pair{"antigravityRepoKey", &RecentWorkflow::antigravityRepoKey},
                             std::pair{"primeVirirRepoKey", &RecentWorkflow::primeVirirRepoKey}}) {
    auto member = json::OptionalString(value, name);
    if (!member) return std::unexpected(member.error());
    workflow.*field = std::move(*member);
  }
  auto avatar = value.find("avatarIconMetadata");
  if (avatar != value.end() && !avatar->is_null()) workflow.avatarIconMetadata = *avatar;
  auto voice = OptionalBool(value, "voiceStreamingEnabled");
  if (!voice) return std::unexpected(voice.error());
  workflow.voiceStreamingEnabled = *voice;
  return workflow;
}

nlohmann::json RecentWorkflows::ToJSON() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& workflow : workflows) list.push_back(workflow.ToJSON());
  return {{"workflows", std::move(list)}};
}

base::Result<RecentWorkflows> RecentWorkflows::FromJSON(const nlohmann::json& value) {
  if (!value.is_object()) return base::Fail("the recent workflows are not an object");
  auto list = value.find("workflows");
  if (list == value.end() || !list->is_array()) {
    return base::Fail("missing or invalid \"workflows\"");
  }
  RecentWorkflows recent;
  for (const auto& entry : *list) {
    auto workflow = RecentWorkflow::FromJSON(entry);
    if (!workflow) return std::unexpected(workflow.error());
    recent.workflows.push_back(std::move(*workflow));
  }
  return recent;
}

std::optional<RecentWorkflows> RecentWorkflows::load(KeychainItem& keychain,
                                                     const GUDService& gud) {
  auto user = keychain.lastLoggedInUser();
  if (!user) return std::nullopt;
  return gud.readCodable<RecentWorkflows>(user->id, GUDService::Key::recentWorkflows);
}

base::Result<void> RecentWorkflows::save(KeychainItem& keychain, const GUDService& gud) const {
  auto user = keychain.lastLoggedInUser();
  if (!user || base::IsBlank(user->id)) return {};
  return gud.writeUserJSON(user->id, ToJSON(), GUDService::Key::recentWorkflows);
}

base::Result<void> RecentWorkflows::clear(KeychainItem& keychain, const GUDService& gud) {
  auto user = keychain.lastLoggedInUser();
  if (!user) return {};
  return gud.removeUserEntry(user->id, GUDService::Key::recentWorkflows);
}

}  // namespace core
