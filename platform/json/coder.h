#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

// The one JSON coding of the desktop app's stored values (secrets, preferences, records): member
// names are the field names, absent optional members are left out, points in time are seconds
// (with fraction) since 2001-01-01 00:00:00 UTC, and byte strings are padded base64 text.
namespace platform::json {

using TimePoint = std::chrono::system_clock::time_point;

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
inline constexpr std::int64_t kReferenceDateOffset = 978307200;

double EncodeDate(TimePoint t);
TimePoint DecodeDate(double seconds_since_2001);

std::string EncodeBytes(std::string_view bytes);
// Fails on text that is not padded standard base64.
base::Result<std::string> DecodeBytes(std::string_view text);

// Readers of one member of an object, for decoders that fail as a whole: a required member that
// is missing or of the wrong type fails with "missing or invalid %q" (the member's name). An
// optional member that is missing or null reads as absent.
base::Result<std::string> RequiredString(const nlohmann::json& object, std::string_view name);
base::Result<bool> RequiredBool(const nlohmann::json& object, std::string_view name);
base::Result<TimePoint> RequiredDate(const nlohmann::json& object, std::string_view name);
base::Result<std::string> RequiredBytes(const nlohmann::json& object, std::string_view name);
base::Result<std::optional<std::string>> OptionalString(const nlohmann::json& object,
                                                        std::string_view name);
base::Result<std::optional<TimePoint>> OptionalDate(const nlohmann::json& object,
                                                    std::string_view name);

// Parses text as JSON without throwing.
base::Result<nlohmann::json> Parse(std::string_view text);

}  // namespace platform::json
