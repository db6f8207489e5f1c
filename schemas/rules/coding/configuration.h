#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/coding_types.pb.h"

// Requested coding-session configurations: the checks every launch and change passes, the
// normal form each engine keeps, and the canonical JSON in which they are written as text.
namespace rules::coding {

using common::v1::CodingEngine;
using common::v1::CodingModel;
using common::v1::CodingModelSelection;
using common::v1::CodingSessionConfiguration;
using common::v1::CodingSessionSettings;

// The efforts Claude Code accepts.
inline constexpr std::array<std::string_view, 5> kClaudeCodeEfforts = {"low", "medium", "high",
                                                                       "xhigh", "max"};
// The thinking levels of Pi and Prime Virir, in order.
inline constexpr std::array<std::string_view, 7> kThinkingLevels = {
    "off", "minimal", "low", "medium", "high", "xhigh", "max"};

// Checks `config` for `engine` (unset counts as Claude Code). `current` holds what the running
// engine offers (its models, their efforts and service tiers) and the model in effect; null at a
// launch before the engine has reported them, in which case the checks that need them are left
// to the engine. The errors are the texts the user sees, such as "invalid Claude model" or
// "gpt-5 does not support max effort".
base::Result<void> ValidateConfiguration(CodingEngine engine,
                                         const CodingSessionConfiguration& config,
                                         const CodingSessionSettings* current = nullptr);

// `config` as `engine` keeps it: `context_files_disabled` is honoured by Pi only and forced
// false for the others; Pi and Prime Virir have no permission modes and always carry 0.
CodingSessionConfiguration NormalizeConfiguration(CodingEngine engine,
                                                  CodingSessionConfiguration config);

// The model `config` asks for, else the model in effect in `current`; null when neither names
// one.
const CodingModelSelection* SelectedModel(const CodingSessionConfiguration& config,
                                          const CodingSessionSettings* current);

// The model of `current`'s capabilities whose model id is `selection`'s; null when it is not
// listed.
const CodingModel* FindModel(const CodingSessionSettings* current,
                             const CodingModelSelection* selection);

// Canonical protobuf JSON on one line: lowerCamelCase names, enum values by name, unset fields
// left out, a set optional field present even when empty or false.
base::Result<std::string> ConfigurationToJson(const CodingSessionConfiguration& config);
base::Result<std::string> SettingsToJson(const CodingSessionSettings& settings);

// Reads canonical JSON back, with any white space between tokens.
base::Result<CodingSessionConfiguration> ConfigurationFromJson(std::string_view json);
base::Result<CodingSessionSettings> SettingsFromJson(std::string_view json);

}  // namespace rules::coding
