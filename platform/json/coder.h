#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

// The one JSON coding of the desktop app's stored values (secrets, preferences, records): member
// names are the field names, absent optional members are left out, output is compact, points in
// time are seconds (with fraction) since 2001-01-01 00:00:00 UTC, and byte strings are padded
// base64 text.
namespace platform::json {

using TimePoint = std::chrono::system_clock::time_point;

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
inline constexpr std::int64_t kReferenceDateOffset = 978307200;

// The widest date a reader accepts, in seconds either side of 2001: about 250 years, inside
// what a TimePoint (nanoseconds since 1970 in 64 bits, 1677 to 2262) holds.
inline constexpr double kMaxDateSeconds = 8.0e9;

// The deepest nesting of arrays and objects a parsed document may have.
inline constexpr int kMaxDepth = 100;

double EncodeDate(TimePoint t);
// Decoded to the nearest microsecond, so a date written by EncodeDate with whole microseconds
// reads back equal. Values beyond kMaxDateSeconds (and NaN, as 0) are held at that limit; the
// member readers below refuse them instead.
TimePoint DecodeDate(double seconds_since_2001);

std::string EncodeBytes(std::string_view bytes);
// Fails on text that is not padded standard base64.
base::Result<std::string> DecodeBytes(std::string_view text);

// Readers of one member of an object, for decoders that fail as a whole. A required member that
// is missing fails with `missing "<name>"`; one of the wrong type with `"<name>" is not a
// <type>`. An optional member that is missing or null reads as absent; present with the wrong
// type, it fails like a required one.
base::Result<std::string> RequiredString(const nlohmann::json& object, std::string_view name);
base::Result<bool> RequiredBool(const nlohmann::json& object, std::string_view name);
// Any JSON number.
base::Result<double> RequiredDouble(const nlohmann::json& object, std::string_view name);
// A whole number in range: 3 and 3.0 read as 3; 3.5, 1e300 and -1 (for unsigned) fail.
base::Result<std::int64_t> RequiredInt64(const nlohmann::json& object, std::string_view name);
base::Result<std::uint32_t> RequiredUInt32(const nlohmann::json& object, std::string_view name);
base::Result<TimePoint> RequiredDate(const nlohmann::json& object, std::string_view name);
base::Result<std::string> RequiredBytes(const nlohmann::json& object, std::string_view name);
base::Result<std::optional<std::string>> OptionalString(const nlohmann::json& object,
                                                        std::string_view name);
base::Result<std::optional<bool>> OptionalBool(const nlohmann::json& object, std::string_view name);
base::Result<std::optional<TimePoint>> OptionalDate(const nlohmann::json& object,
                                                    std::string_view name);
base::Result<std::optional<std::string>> OptionalBytes(const nlohmann::json& object,
                                                       std::string_view name);

// Parses text as JSON without throwing; refuses a document nested deeper than kMaxDepth.
base::Result<nlohmann::json> Parse(std::string_view text);
// Compact JSON text, without throwing: fails on a string that is not valid UTF-8.
base::Result<std::string> Dump(const nlohmann::json& value);

}  // namespace platform::json
