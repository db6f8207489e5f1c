#include "app/core/analytics_value.h"

#include <fmt/format.h>

namespace core {

namespace {

constexpr std::string_view kString = "string";
constexpr std::string_view kInt = "int";
constexpr std::string_view kBool = "bool";

}  // namespace

nlohmann::json EncodeAnalyticsValue(const AnalyticsValue& value) {
  return std::visit(
      [](const auto& payload) -> nlohmann::json {
        using T = std::decay_t<decltype(payload)>;
        std::string_view name = kString;
        if constexpr (std::is_same_v<T, std::int64_t>) name = kInt;
        if constexpr (std::is_same_v<T, bool>) name = kBool;
        return nlohmann::json::object({{std::string(name), {{"_0", payload}}}});
      },
      value.payload());
}

base::Result<AnalyticsValue> DecodeAnalyticsValue(const nlohmann::json& object,
                                                  std::string_view path) {
  if (!object.is_object()) {
    return base::Fail(fmt::format("type mismatch at {}: expected an object", path));
  }
  const nlohmann::json* member = nullptr;
  std::string_view which;
  int found = 0;
  for (std::string_view name : {kString, kInt, kBool}) {
    auto it = object.find(name);
    if (it == object.end()) continue;
    ++found;
    member = &*it;
    which = name;
  }
  if (found != 1) {
    return base::Fail(fmt::format(
        "type mismatch for AnalyticsValue at {}: Invalid number of keys found, expected one.",
        path));
  }
  const std::string inner_path = fmt::format("{}.{}", path, which);
  if (!member->is_object()) {
    return base::Fail(fmt::format("type mismatch at {}: expected an object", inner_path));
  }
  auto payload = member->find("_0");
  if (payload == member->end()) {
    return base::Fail(fmt::format("missing key \"_0\" at {}", inner_path));
  }
  auto mismatch = [&](std::string_view expected) {
    return base::Fail(fmt::format("type mismatch at {}._0: expected {}", inner_path, expected));
  };
  if (which == kString) {
    if (!payload->is_string()) return mismatch("a string");
    return AnalyticsValue::string(payload->get<std::string>());
  }
  if (which == kInt) {
    if (!payload->is_number_integer()) return mismatch("an integer");
    if (payload->is_number_unsigned() &&
        payload->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return mismatch("an integer");
    }
    return AnalyticsValue::integer(payload->get<std::int64_t>());
  }
  if (!payload->is_boolean()) return mismatch("a boolean");
  return AnalyticsValue::boolean(payload->get<bool>());
}

google::protobuf::Value ToProtobufValue(const AnalyticsValue& value) {
  google::protobuf::Value out;
  std::visit(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, std::string>) {
          out.set_string_value(payload);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out.set_number_value(static_cast<double>(payload));
        } else {
          out.set_bool_value(payload);
        }
      },
      value.payload());
  return out;
}

google::protobuf::Struct ToProtobufStruct(const AnalyticsProperties& properties) {
  google::protobuf::Struct out;
  for (const auto& [name, value] : properties)
    (*out.mutable_fields())[name] = ToProtobufValue(value);
  return out;
}

}  // namespace core
