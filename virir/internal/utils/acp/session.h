#pragma once

// What an agent tells the client about itself and its sessions: the answer of "initialize"
// (who it is, what it can do), a session opened with "session/new" and the session's
// configuration options (model, thinking level, ...).

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace acp {

// The agent's name and version ("agentInfo").
struct AgentInfo {
  std::string Name;
  std::string Version;
};

// What the agent declared it can do ("agentCapabilities").
struct AgentCapabilities {
  bool Image = false;  // "promptCapabilities"."image"
  // "_meta"."antigravity"."systemPrompt"."append": it appends a client's text to its own
  // system prompt.
  bool AppendSystemPrompt = false;
};

struct Initialized {
  AgentInfo Info;
  AgentCapabilities Capabilities;
};

// One value a configuration option can take.
struct ConfigValue {
  std::string Value;
  std::string Name;
  std::string Description;
};

// A configuration option of a session. The values of a grouped option are listed in order,
// groups flattened; a boolean option's current value reads "true" or "false".
struct ConfigOption {
  std::string ID;
  std::string Name;
  std::string Category;
  std::string Type;
  std::string CurrentValue;
  std::vector<ConfigValue> Values;

  // Whether one of its values equals `value`.
  bool Offers(std::string_view value) const;
};

// The option with `id`, or nullptr.
const ConfigOption* FindConfigOption(const std::vector<ConfigOption>& options, std::string_view id);

struct Session {
  std::string SessionID;
  std::vector<ConfigOption> ConfigOptions;
  std::string Models;  // raw JSON, empty when absent
};

// The answer of "initialize". Members the client does not read, or of another type than it
// expects, are passed over.
base::Result<Initialized> DecodeInitialized(std::string_view result);
// The answer of "session/new". Options without an id are passed over.
base::Result<Session> DecodeSession(std::string_view result);
// The "configOptions" of an answer (of "session/set_config_option").
base::Result<std::vector<ConfigOption>> DecodeConfigOptions(std::string_view result);

}  // namespace acp
