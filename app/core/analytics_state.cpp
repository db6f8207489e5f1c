#include "app/core/analytics_state.h"

#include <fmt/format.h>

#include "schemas/rules/ids/uuid.h"

namespace core {

namespace json = platform::json;

AnalyticsState AnalyticsState::Fresh() {
  AnalyticsState state;
  state.installationID = rules::ids::NewUpperCaseUuid();
  state.sessionID = rules::ids::NewUpperCaseUuid();
  return state;
}

namespace {

std::string StoredForm(const AnalyticsQueuedEvent& event) {
  nlohmann::json properties = nlohmann::json::object();
  for (const auto& [name, value] : event.properties) properties[name] = EncodeAnalyticsValue(value);
  const nlohmann::json out = {{"id", event.id},
                              {"name", event.name},
                              {"timestamp", json::EncodeDate(event.timestamp)},
                              {"sessionID", event.sessionID},
                              {"properties", std::move(properties)}};
  // Texts from recorders may hold invalid UTF-8: stored repaired rather than failing the save.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string EncodeAnalyticsState(const AnalyticsState& state) {
  nlohmann::json head = {{"installationID", state.installationID}, {"sessionID", state.sessionID}};
  if (state.lastEventAt) head["lastEventAt"] = json::EncodeDate(*state.lastEventAt);
  std::string out = head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out.pop_back();  // the closing brace
  out += R"(,"queue":[)";
  bool first = true;
  for (const auto& event : state.queue) {
    if (event.stored.empty()) event.stored = StoredForm(event);
    if (!std::exchange(first, false)) out += ',';
    out += event.stored;
  }
  out += "]}";
  return out;
}

namespace {

base::Result<AnalyticsQueuedEvent> DecodeEvent(const nlohmann::json& object, std::size_t index) {
  const std::string path = fmt::format("queue[{}]", index);
  if (!object.is_object()) return base::Fail(fmt::format("{}: not an object", path));
  AnalyticsQueuedEvent event;
  auto id = json::RequiredString(object, "id");
  auto name = json::RequiredString(object, "name");
  auto timestamp = json::RequiredDate(object, "timestamp");
  auto session = json::RequiredString(object, "sessionID");
  if (!id) return base::Wrap(id, path);
  if (!name) return base::Wrap(name, path);
  if (!timestamp) return base::Wrap(timestamp, path);
  if (!session) return base::Wrap(session, path);
  if (auto parsed = rules::ids::ParseUuid(*id); !parsed) {
    return base::Wrap(parsed, fmt::format("{}.id", path));
  }
  auto properties = object.find("properties");
  if (properties == object.end() || !properties->is_object()) {
    return base::Fail(fmt::format("{}: missing or invalid \"properties\"", path));
  }
  for (const auto& [key, value] : properties->items()) {
    auto decoded = DecodeAnalyticsValue(value, fmt::format("{}.properties.{}", path, key));
    if (!decoded) return std::unexpected(decoded.error());
    event.properties.emplace(key, std::move(*decoded));
  }
  event.id = std::move(*id);
  event.name = std::move(*name);
  event.timestamp = *timestamp;
  event.sessionID = std::move(*session);
  return event;
}

}  // namespace

base::Result<AnalyticsState> DecodeAnalyticsState(std::string_view text) {
  auto parsed = json::Parse(text);
  if (!parsed) return base::Wrap(parsed, "read analytics state");
  const nlohmann::json& root = *parsed;
  if (!root.is_object()) return base::Fail("read analytics state: not an object");
  AnalyticsState state;
  auto installation = json::RequiredString(root, "installationID");
  auto session = json::RequiredString(root, "sessionID");
  auto last = json::OptionalDate(root, "lastEventAt");
  if (!installation) return base::Wrap(installation, "read analytics state");
  if (!session) return base::Wrap(session, "read analytics state");
  if (!last) return base::Wrap(last, "read analytics state");
  auto queue = root.find("queue");
  if (queue == root.end() || !queue->is_array()) {
    return base::Fail("read analytics state: missing or invalid \"queue\"");
  }
  std::size_t index = 0;
  for (const auto& item : *queue) {
    auto event = DecodeEvent(item, index++);
    if (!event) return base::Wrap(event, "read analytics state");
    state.queue.push_back(std::move(*event));
  }
  state.installationID = std::move(*installation);
  state.sessionID = std::move(*session);
  state.lastEventAt = *last;
  return state;
}

}  // namespace core
