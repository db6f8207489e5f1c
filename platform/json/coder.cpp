#include "platform/json/coder.h"

#include <cmath>

#include <fmt/format.h>

#include "base/base64.h"

namespace platform::json {

double EncodeDate(TimePoint t) {
  const auto since_1970 = std::chrono::duration<double>(t.time_since_epoch()).count();
  return since_1970 - static_cast<double>(kReferenceDateOffset);
}

TimePoint DecodeDate(double seconds_since_2001) {
  const double since_1970 = seconds_since_2001 + static_cast<double>(kReferenceDateOffset);
  return TimePoint(
      std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(since_1970)));
}

std::string EncodeBytes(std::string_view bytes) { return base::EncodeBase64(bytes); }

base::Result<std::string> DecodeBytes(std::string_view text) {
  auto decoded = base::DecodeBase64(text);
  if (!decoded) return base::Wrap(decoded, "invalid base64 data");
  return std::string(decoded->begin(), decoded->end());
}

namespace {

base::Error Invalid(std::string_view name) {
  return base::Error(fmt::format("missing or invalid \"{}\"", name));
}

const nlohmann::json* Member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

base::Result<std::string> RequiredString(const nlohmann::json& object, std::string_view name) {
  const auto* member = Member(object, name);
  if (member == nullptr || !member->is_string()) return std::unexpected(Invalid(name));
  return member->get<std::string>();
}

base::Result<bool> RequiredBool(const nlohmann::json& object, std::string_view name) {
  const auto* member = Member(object, name);
  if (member == nullptr || !member->is_boolean()) return std::unexpected(Invalid(name));
  return member->get<bool>();
}

base::Result<TimePoint> RequiredDate(const nlohmann::json& object, std::string_view name) {
  const auto* member = Member(object, name);
  if (member == nullptr || !member->is_number() || !std::isfinite(member->get<double>())) {
    return std::unexpected(Invalid(name));
  }
  return DecodeDate(member->get<double>());
}

base::Result<std::string> RequiredBytes(const nlohmann::json& object, std::string_view name) {
  auto text = RequiredString(object, name);
  if (!text) return std::unexpected(text.error());
  auto bytes = DecodeBytes(*text);
  if (!bytes) return std::unexpected(Invalid(name));
  return bytes;
}

base::Result<std::optional<std::string>> OptionalString(const nlohmann::json& object,
                                                        std::string_view name) {
  const auto* member = Member(object, name);
  if (member == nullptr || member->is_null()) return std::optional<std::string>();
  if (!member->is_string()) return std::unexpected(Invalid(name));
  return std::optional<std::string>(member->get<std::string>());
}

base::Result<std::optional<TimePoint>> OptionalDate(const nlohmann::json& object,
                                                    std::string_view name) {
  const auto* member = Member(object, name);
  if (member == nullptr || member->is_null()) return std::optional<TimePoint>();
  if (!member->is_number() || !std::isfinite(member->get<double>())) {
    return std::unexpected(Invalid(name));
  }
  return std::optional<TimePoint>(DecodeDate(member->get<double>()));
}

base::Result<nlohmann::json> Parse(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return base::Fail("invalid JSON");
  return value;
}

}  // namespace platform::json
