#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include "common/v1/coding_types.pb.h"

// What each engine offers and allows: the permission modes, the capability flags, the modes that
// need a restart, and how model efforts are ordered.
namespace rules::coding {

using common::v1::CodingEngine;
using common::v1::CodingModel;
using common::v1::CodingPermissionMode;
using common::v1::CodingSessionCapabilities;

// How a thread was launched, as far as its capabilities depend on it.
struct LaunchPermission {
  CodingPermissionMode mode = common::v1::CODING_PERMISSION_MODE_UNSPECIFIED;
  bool bypass_authorized = false;
};

// The capabilities of `engine` without its models and efforts: the permission modes it runs in,
// its flags and `restart_permission_modes`. For Antigravity, `antigravity_mode_words` are the
// values its "mode" option offers; they select among MANUAL, ACCEPT_EDITS, AUTO and PLAN, and
// BYPASS is always offered.
CodingSessionCapabilities EngineCapabilities(
    CodingEngine engine, const LaunchPermission& launch,
    std::span<const std::string> antigravity_mode_words = {});

// Antigravity's "thought_level" values in the order "minimal", "low", "medium", "high", "xhigh",
// "max", values it does not know first in their own order.
std::vector<std::string> SortAntigravityEfforts(std::span<const std::string> levels);

// The levels a Pi model offers: "off" to "high" for a reasoning model, none otherwise.
std::vector<std::string> PiModelEfforts(bool reasoning);

// A Prime Virir thinking-level table: a level mapped to a value, or explicitly to nothing.
using ThinkingLevelTable = std::map<std::string, std::optional<std::string>, std::less<>>;

// The levels a Prime Virir model offers, in the order of `kThinkingLevels`: for a model with
// reasoning or a table, every level the table does not map to nothing ("xhigh" and "max" only
// when it maps them to a value); none for other models. `table` is null when the model has none.
std::vector<std::string> PrimeVirirModelEfforts(bool reasoning, const ThinkingLevelTable* table);

// Prime Virir's `available_effort_levels`: the current model's levels, or just "off".
std::vector<std::string> PrimeVirirAvailableEfforts(std::span<const std::string> model_levels);

// The efforts of the listed model `model_id` (Claude Code: "default"; Codex: the effective
// model); empty when it is not listed.
std::vector<std::string> EffortsOfModel(
    const google::protobuf::RepeatedPtrField<CodingModel>& models, std::string_view model_id);

}  // namespace rules::coding
