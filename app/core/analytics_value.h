#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <google/protobuf/struct.pb.h>
#include <nlohmann/json.hpp>

#include "base/error.h"

namespace core {

// One property value of an analytics event: a text, a signed 64-bit integer or a flag. Built
// through the named factories (a bare string literal would otherwise turn into a flag).
class AnalyticsValue {
 public:
  using Payload = std::variant<std::string, std::int64_t, bool>;

  static AnalyticsValue string(std::string value) { return AnalyticsValue(std::move(value)); }
  static AnalyticsValue integer(std::int64_t value) { return AnalyticsValue(value); }
  static AnalyticsValue boolean(bool value) { return AnalyticsValue(value); }

  const Payload& payload() const { return payload_; }

  bool operator==(const AnalyticsValue&) const = default;

 private:
  explicit AnalyticsValue(Payload payload) : payload_(std::move(payload)) {}

  Payload payload_;
};

// An event's properties: names are unique, their order means nothing.
using AnalyticsProperties = std::map<std::string, AnalyticsValue, std::less<>>;

// The stored form: {"string":{"_0":"text"}}, {"int":{"_0":7}} or {"bool":{"_0":true}}.
nlohmann::json EncodeAnalyticsValue(const AnalyticsValue& value);

// Reads the stored form. Only the members "string", "int" and "bool" of the outer object count
// (others are ignored) and exactly one of them must be present, else "type mismatch for
// AnalyticsValue at %s: Invalid number of keys found, expected one." (`path` names the object in
// its document, "queue[0].properties.screen"). The member must hold an object whose "_0" has the
// matching JSON type: "missing key \"_0\" at %s" or "type mismatch at %s._0: expected %s".
base::Result<AnalyticsValue> DecodeAnalyticsValue(const nlohmann::json& object,
                                                  std::string_view path);

// The form events are sent in: a string, a number (an integer becomes a double) or a bool value.
google::protobuf::Value ToProtobufValue(const AnalyticsValue& value);
google::protobuf::Struct ToProtobufStruct(const AnalyticsProperties& properties);

}  // namespace core
