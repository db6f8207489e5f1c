#include "platform/json/coder.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/base64.h"

namespace platform::json {

namespace {

using Micros = std::chrono::microseconds;

constexpr auto kReferenceDate = TimePoint(std::chrono::seconds(kReferenceDateOffset));

bool DateInRange(double seconds) {
  return std::isfinite(seconds) && std::fabs(seconds) <= kMaxDateSeconds;
}

}  // namespace

double EncodeDate(TimePoint t) {
  // Relative to 2001 first, in whole nanoseconds, so the double keeps every digit it can.
  const auto since_2001 = std::chrono::duration_cast<std::chrono::nanoseconds>(t - kReferenceDate);
  return static_cast<double>(since_2001.count()) / 1e9;
}

TimePoint DecodeDate(double seconds_since_2001) {
  double seconds = std::isnan(seconds_since_2001) ? 0.0 : seconds_since_2001;
  seconds = std::clamp(seconds, -kMaxDateSeconds, kMaxDateSeconds);
  const auto micros = Micros(std::llround(seconds * 1e6));
  return kReferenceDate + std::chrono::duration_cast<TimePoint::duration>(micros);
}

std::string EncodeBytes(std::string_view bytes) { return base::EncodeBase64(bytes); }

base::Result<std::string> DecodeBytes(std::string_view text) {
  auto decoded = base::DecodeBase64(text);
  if (!decoded) return base::Wrap(decoded, "invalid base64 data");
  return std::string(decoded->begin(), decoded->end());
}

namespace {

base::Error Missing(std::string_view name) {
  return base::Error(fmt::format("missing \"{}\"", name));
}

base::Error NotA(std::string_view name, std::string_view type) {
  return base::Error(fmt::format("\"{}\" is not {}", name, type));
}

const nlohmann::json* Member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The member, or an error when it is missing; null counts as missing for required members.
base::Result<const nlohmann::json*> Present(const nlohmann::json& object, std::string_view name) {
  const auto* member = Member(object, name);
  if (member == nullptr || member->is_null()) return std::unexpected(Missing(name));
  return member;
}

base::Result<std::string> StringOf(const nlohmann::json& value, std::string_view name) {
  if (!value.is_string()) return std::unexpected(NotA(name, "a string"));
  return value.get<std::string>();
}

base::Result<TimePoint> DateOf(const nlohmann::json& value, std::string_view name) {
  if (!value.is_number()) return std::unexpected(NotA(name, "a date (a number of seconds)"));
  const auto seconds = value.get<double>();
  if (!DateInRange(seconds)) return std::unexpected(NotA(name, "a date in range"));
  return DecodeDate(seconds);
}

base::Result<std::string> BytesOf(const nlohmann::json& value, std::string_view name) {
  if (!value.is_string()) return std::unexpected(NotA(name, "base64 data"));
  auto bytes = DecodeBytes(value.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(bytes.error().Wrap(fmt::format("\"{}\"", name)));
  return bytes;
}

// Whole numbers in [min, max]: integers as they are, floating-point ones only when whole.
base::Result<std::int64_t> WholeOf(const nlohmann::json& value, std::string_view name,
                                   std::int64_t min, std::int64_t max) {
  const auto out_of_range = [&] {
    return std::unexpected(NotA(name, fmt::format("a whole number from {} to {}", min, max)));
  };
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(max)) return out_of_range();
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < min || n > max) return out_of_range();
    return n;
  }
  if (value.is_number_float()) {
    const auto d = value.get<double>();
    // 2^63 is the first double above every int64.
    if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(min) ||
        d >= 9223372036854775808.0 || static_cast<std::int64_t>(d) > max) {
      return out_of_range();
    }
    return static_cast<std::int64_t>(d);
  }
  return std::unexpected(NotA(name, "a number"));
}

template <typename T, typename Reader>
base::Result<std::optional<T>> Optional(const nlohmann::json& object, std::string_view name,
                                        Reader read) {
  const auto* member = Member(object, name);
  if (member == nullptr || member->is_null()) return std::optional<T>();
  auto value = read(*member, name);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace

base::Result<std::string> RequiredString(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  return StringOf(**member, name);
}

base::Result<bool> RequiredBool(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_boolean()) return std::unexpected(NotA(name, "a bool"));
  return (*member)->get<bool>();
}

base::Result<double> RequiredDouble(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_number()) return std::unexpected(NotA(name, "a number"));
  return (*member)->get<double>();
}

base::Result<std::int64_t> RequiredInt64(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  return WholeOf(**member, name, std::numeric_limits<std::int64_t>::min(),
                 std::numeric_limits<std::int64_t>::max());
}

base::Result<std::uint32_t> RequiredUInt32(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  auto n = WholeOf(**member, name, 0, std::numeric_limits<std::uint32_t>::max());
  if (!n) return std::unexpected(n.error());
  return static_cast<std::uint32_t>(*n);
}

base::Result<TimePoint> RequiredDate(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  return DateOf(**member, name);
}

base::Result<std::string> RequiredBytes(const nlohmann::json& object, std::string_view name) {
  auto member = Present(object, name);
  if (!member) return std::unexpected(member.error());
  return BytesOf(**member, name);
}

base::Result<std::optional<std::string>> OptionalString(const nlohmann::json& object,
                                                        std::string_view name) {
  return Optional<std::string>(object, name, StringOf);
}

base::Result<std::optional<bool>> OptionalBool(const nlohmann::json& object,
                                               std::string_view name) {
  return Optional<bool>(object, name,
                        [](const nlohmann::json& value, std::string_view n) -> base::Result<bool> {
                          if (!value.is_boolean()) return std::unexpected(NotA(n, "a bool"));
                          return value.get<bool>();
                        });
}

base::Result<std::optional<TimePoint>> OptionalDate(const nlohmann::json& object,
                                                    std::string_view name) {
  return Optional<TimePoint>(object, name, DateOf);
}

base::Result<std::optional<std::string>> OptionalBytes(const nlohmann::json& object,
                                                       std::string_view name) {
  return Optional<std::string>(object, name, BytesOf);
}

namespace {

// The deepest nesting of arrays and objects in `text`, counted outside strings; stops counting
// once above `stop_above`.
int NestingDepth(std::string_view text, int stop_above) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > stop_above) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

base::Result<nlohmann::json> Parse(std::string_view text) {
  if (NestingDepth(text, kMaxDepth) > kMaxDepth) {
    return base::Fail(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
  }
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return base::Fail("invalid JSON");
  return value;
}

base::Result<std::string> Dump(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    // The library's text quotes the offending bytes; keep them out of errors.
    return base::Fail("could not encode JSON: a string is not valid UTF-8");
  }
}

}  // namespace platform::json
