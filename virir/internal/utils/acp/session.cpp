#include "virir/internal/utils/acp/session.h"

#include "virir/internal/entities/json.h"
#include "virir/internal/utils/acp/wire.h"

namespace acp {
namespace {

using Document = entities::json::Document;

const Document* Member(const Document& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string Text(const Document& object, std::string_view name) {
  const Document* value = Member(object, name);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool Flag(const Document* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

base::Result<Document> ParseObject(std::string_view text, std::string_view what) {
  base::Result<Document> document = entities::json::Parse(text);
  if (!document) return base::Wrap(document, std::string(what));
  if (!document->is_object()) {
    return base::Fail(std::string(what) + ": json: cannot unmarshal " +
                      std::string(entities::json::KindOf(*document)) + " into an object");
  }
  return document;
}

void AddValues(const Document& list, std::vector<ConfigValue>& values, int depth) {
  if (!list.is_array()) return;
  for (const Document& entry : list) {
    if (!entry.is_object()) continue;
    // A group: {"group", "name", "options": [...]}; groups do not nest.
    if (const Document* grouped = Member(entry, wire::kOptions); grouped != nullptr) {
      if (depth == 0) AddValues(*grouped, values, depth + 1);
      continue;
    }
    const Document* value = Member(entry, wire::kValue);
    if (value == nullptr || !value->is_string()) continue;
    values.push_back(ConfigValue{value->get<std::string>(), Text(entry, wire::kName),
                                 Text(entry, wire::kDescription)});
  }
}

std::vector<ConfigOption> Options(const Document* list) {
  std::vector<ConfigOption> options;
  if (list == nullptr || !list->is_array()) return options;
  for (const Document& entry : *list) {
    ConfigOption option;
    option.ID = Text(entry, wire::kOptionID);
    if (option.ID.empty()) continue;
    option.Name = Text(entry, wire::kName);
    option.Category = Text(entry, wire::kOptionCategory);
    option.Type = Text(entry, wire::kOptionType);
    if (const Document* current = Member(entry, wire::kCurrentValue)) {
      if (current->is_string()) {
        option.CurrentValue = current->get<std::string>();
      } else if (current->is_boolean()) {
        option.CurrentValue = current->get<bool>() ? "true" : "false";
      }
    }
    if (const Document* values = Member(entry, wire::kOptions))
      AddValues(*values, option.Values, 0);
    options.push_back(std::move(option));
  }
  return options;
}

}  // namespace

bool ConfigOption::Offers(std::string_view value) const {
  for (const ConfigValue& offered : Values) {
    if (offered.Value == value) return true;
  }
  return false;
}

const ConfigOption* FindConfigOption(const std::vector<ConfigOption>& options,
                                     std::string_view id) {
  for (const ConfigOption& option : options) {
    if (option.ID == id) return &option;
  }
  return nullptr;
}

base::Result<Initialized> DecodeInitialized(std::string_view result) {
  base::Result<Document> document = ParseObject(result, "decode initialize answer");
  if (!document) return std::unexpected(document.error());
  Initialized out;
  if (const Document* info = Member(*document, wire::kAgentInfo)) {
    out.Info.Name = Text(*info, wire::kName);
    out.Info.Version = Text(*info, wire::kVersion);
  }
  if (const Document* capabilities = Member(*document, wire::kAgentCapabilities)) {
    if (const Document* prompt = Member(*capabilities, wire::kPromptCapabilities)) {
      out.Capabilities.Image = Flag(Member(*prompt, wire::kImage));
    }
    const Document* meta = Member(*capabilities, wire::kMeta);
    const Document* antigravity = meta ? Member(*meta, wire::kAntigravity) : nullptr;
    const Document* system_prompt =
        antigravity ? Member(*antigravity, wire::kSystemPrompt) : nullptr;
    out.Capabilities.AppendSystemPrompt =
        system_prompt != nullptr && Flag(Member(*system_prompt, wire::kAppend));
  }
  return out;
}

base::Result<Session> DecodeSession(std::string_view result) {
  base::Result<Document> document = ParseObject(result, "decode session/new answer");
  if (!document) return std::unexpected(document.error());
  Session session;
  session.SessionID = Text(*document, wire::kSessionID);
  session.ConfigOptions = Options(Member(*document, wire::kConfigOptions));
  if (const Document* models = Member(*document, wire::kModels); models && !models->is_null()) {
    session.Models = models->dump(-1, ' ', false, Document::error_handler_t::replace);
  }
  return session;
}

base::Result<std::vector<ConfigOption>> DecodeConfigOptions(std::string_view result) {
  base::Result<Document> document = ParseObject(result, "decode session/set_config_option answer");
  if (!document) return std::unexpected(document.error());
  return Options(Member(*document, wire::kConfigOptions));
}

}  // namespace acp
