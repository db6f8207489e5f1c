#pragma once

#include <fmt/format.h>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/base64.h"
#include "base/error.h"
#include "base/go_format.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/time.h"

// The JSON form of the agent's records, as task results, fingerprints and workflow documents
// hold them. A record describes its keys with a static template
//
//   template <typename Self, typename Visitor>
//   static void Fields(Self& self, Visitor& visit) {
//     visit("id", self.ID);
//     visit("skills", self.Skills, json::kOmitEmpty);
//   }
//
// (a fourth argument names the element of one entry where an XML form wraps a list)
//
// which serves both directions. Encoding writes the keys in that order, indented by two spaces
// per level, and leaves a key marked kOmitEmpty out when its value is empty (false, zero, empty
// text, an empty list, an absent part). An absent part or an empty list whose key is kept is
// written as null. Numbers are JSON numbers (enumerations by their number), 32-bit floats in the
// shortest form that reads back to the same value, times as RFC 3339 text, bytes as padded
// base64, and text HTML-safe (base::JsonQuote). Decoding matches keys exactly or without regard
// to ASCII letter case, ignores unknown keys, leaves missing keys alone and sets a part or list
// given as null to absent or empty.
namespace entities::json {

enum class Empty { kWrite, kOmit };
inline constexpr Empty kOmitEmpty = Empty::kOmit;

// The deepest nesting of arrays and objects a document may have.
inline constexpr int kMaxDepth = 100;

using Document = nlohmann::ordered_json;

// A record with a key description.
struct AnyField {
  template <typename F>
  void operator()(std::string_view, F&, Empty = Empty::kWrite, std::string_view = {}) {}
};
template <typename T>
concept Record = requires(const T& value, AnyField& visit) {
  T::Fields(value, visit);
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};
template <typename T>
struct IsShared : std::false_type {};
template <typename T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Types with a JSON form of their own (such as a family of records held as a variant) provide,
// found by argument-dependent lookup:
//   base::Result<void> EncodeJson(std::string& out, int depth, const T& value);
//   base::Result<void> DecodeJson(const Document& document, T& value, const std::string& path);
//   bool IsEmptyJson(const T& value);

void Indent(std::string& out, int depth);
std::string_view KindOf(const Document& document);
base::Error TypeError(const Document& document, const std::string& path, std::string_view type);
bool KeyMatches(std::string_view key, std::string_view field, bool exact);
// Parses a document, refusing one nested deeper than kMaxDepth.
base::Result<Document> Parse(std::string_view text);
// The parser's account of a fault: its message `what` without the "[json.exception...] "
// prefix, with the text it last read (`token`, which the message quotes) cut as
// base::CutForError cuts outside values.
std::string ParseErrorText(std::string_view what, std::string_view token);

template <typename T>
bool IsEmpty(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::underlying_type_t<T>>(value) == 0;
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
    return value.empty();
  } else if constexpr (IsShared<T>::value) {
    return value == nullptr;
  } else if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (Record<T> || std::is_same_v<T, Time>) {
    return false;
  } else {
    return IsEmptyJson(value);
  }
}

template <typename T>
std::string_view TypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "uint32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "int64";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "uint64";
  if constexpr (std::is_same_v<T, float>) return "float32";
  if constexpr (std::is_same_v<T, double>) return "float64";
  if constexpr (std::is_same_v<T, std::string>) return "string";
  return "value";
}

template <typename T>
base::Result<void> Encode(std::string& out, int depth, const T& value);

template <typename T>
class FieldEncoder {
 public:
  FieldEncoder(std::string& out, int depth) : out_(out), depth_(depth) {}

  template <typename F>
  void operator()(std::string_view key, const F& field, Empty empty = Empty::kWrite,
                  std::string_view /*xml_item*/ = {}) {
    if (!result_ || (empty == Empty::kOmit && IsEmpty(field))) return;
    out_ += written_ ? ",\n" : "\n";
    written_ = true;
    Indent(out_, depth_ + 1);
    out_ += base::JsonQuote(key);
    out_ += ": ";
    result_ = Encode(out_, depth_ + 1, field);
  }

  base::Result<void> Finish() {
    if (!result_) return result_;
    if (written_) {
      out_ += '\n';
      Indent(out_, depth_);
    }
    out_ += '}';
    return {};
  }

 private:
  std::string& out_;
  int depth_;
  bool written_ = false;
  base::Result<void> result_;
};

template <typename T>
base::Result<void> Encode(std::string& out, int depth, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    const std::optional<std::string> text = std::is_same_v<T, float>
                                                ? base::JsonFloat32(static_cast<float>(value))
                                                : base::JsonFloat64(static_cast<double>(value));
    if (!text) {
      return base::Fail(fmt::format("json: unsupported value: {}", std::isnan(value) ? "NaN"
                                                                   : value > 0       ? "+Inf"
                                                                                     : "-Inf"));
    }
    out += *text;
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(value);
  } else if constexpr (std::is_enum_v<T>) {
    out += std::to_string(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    out += base::JsonQuote(value);
  } else if constexpr (std::is_same_v<T, Time>) {
    base::Result<std::string> text = FormatRfc3339(value);
    if (!text) return base::Wrap(text, "json: error calling MarshalJSON for type time.Time");
    out += base::JsonQuote(*text);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    out += value.empty() ? "null" : base::JsonQuote(base::EncodeBase64(value));
  } else if constexpr (IsVector<T>::value) {
    if (value.empty()) {
      out += "null";
      return {};
    }
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      Indent(out, depth + 1);
      if (base::Result<void> result = Encode(out, depth + 1, value[i]); !result) return result;
    }
    out += '\n';
    Indent(out, depth);
    out += ']';
  } else if constexpr (IsShared<T>::value || IsOptional<T>::value) {
    if (!value) {
      out += "null";
      return {};
    }
    return Encode(out, depth, *value);
  } else if constexpr (Record<T>) {
    out += '{';
    FieldEncoder<T> fields(out, depth);
    T::Fields(value, fields);
    return fields.Finish();
  } else {
    return EncodeJson(out, depth, value);
  }
  return {};
}

template <typename T>
base::Result<void> Decode(const Document& document, T& value, const std::string& path);

template <typename T>
class FieldDecoder {
 public:
  FieldDecoder(std::string_view key, const Document& document, const std::string& path, bool exact)
      : key_(key), document_(document), path_(path), exact_(exact) {}

  template <typename F>
  void operator()(std::string_view field_key, F& field, Empty = Empty::kWrite,
                  std::string_view /*xml_item*/ = {}) {
    if (found_ || !KeyMatches(key_, field_key, exact_)) return;
    found_ = true;
    result_ = Decode(document_, field,
                     path_.empty() ? std::string(field_key) : path_ + "." + std::string(field_key));
  }

  bool found() const { return found_; }
  base::Result<void> result() const { return result_; }

 private:
  std::string_view key_;
  const Document& document_;
  const std::string& path_;
  bool exact_;
  bool found_ = false;
  base::Result<void> result_;
};

template <typename T>
base::Result<void> DecodeInteger(const Document& document, T& value, const std::string& path) {
  if (document.is_number_unsigned()) {
    const auto number = document.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      value = static_cast<T>(number);
      return {};
    }
  } else if (document.is_number_integer()) {
    const auto number = document.get<std::int64_t>();
    if (number >= 0 || std::is_signed_v<T>) {
      if (static_cast<__int128>(number) >= static_cast<__int128>(std::numeric_limits<T>::min()) &&
          static_cast<__int128>(number) <= static_cast<__int128>(std::numeric_limits<T>::max())) {
        value = static_cast<T>(number);
        return {};
      }
    }
  }
  return std::unexpected(TypeError(document, path, TypeName<T>()));
}

template <typename T>
base::Result<void> Decode(const Document& document, T& value, const std::string& path) {
  if constexpr (IsShared<T>::value) {
    if (document.is_null()) {
      value.reset();
      return {};
    }
    if (!value) value = std::make_shared<typename T::element_type>();
    return Decode(document, *value, path);
  } else if constexpr (IsOptional<T>::value) {
    if (document.is_null()) {
      value.reset();
      return {};
    }
    if (!value) value.emplace();
    return Decode(document, *value, path);
  } else if constexpr (IsVector<T>::value || std::is_same_v<T, Bytes>) {
    if (document.is_null()) {
      value.clear();
      return {};
    }
    if constexpr (std::is_same_v<T, Bytes>) {
      if (!document.is_string()) return std::unexpected(TypeError(document, path, "[]uint8"));
      base::Result<Bytes> bytes = base::DecodeBase64(document.get_ref<const std::string&>());
      if (!bytes) return std::unexpected(bytes.error());
      value = *std::move(bytes);
    } else {
      if (!document.is_array()) return std::unexpected(TypeError(document, path, "array"));
      value.clear();
      value.resize(document.size());
      for (size_t i = 0; i < document.size(); ++i) {
        if (base::Result<void> result = Decode(document[i], value[i], path); !result) {
          return result;
        }
      }
    }
    return {};
  } else {
    if (document.is_null()) return {};
    if constexpr (std::is_same_v<T, bool>) {
      if (!document.is_boolean()) return std::unexpected(TypeError(document, path, "bool"));
      value = document.get<bool>();
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      if (!document.is_number()) return std::unexpected(TypeError(document, path, TypeName<T>()));
      const double number = document.get<double>();
      if (!std::isfinite(static_cast<T>(number))) {
        return std::unexpected(TypeError(document, path, TypeName<T>()));
      }
      value = static_cast<T>(number);
    } else if constexpr (std::is_integral_v<T>) {
      return DecodeInteger(document, value, path);
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> number{};
      if (base::Result<void> result = DecodeInteger(document, number, path); !result) {
        return result;
      }
      value = static_cast<T>(number);
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!document.is_string()) return std::unexpected(TypeError(document, path, "string"));
      value = document.get<std::string>();
    } else if constexpr (std::is_same_v<T, Time>) {
      if (!document.is_string()) {
        return base::Fail("Time.UnmarshalJSON: input is not a JSON string");
      }
      base::Result<Time> time = ParseRfc3339(document.get_ref<const std::string&>());
      if (!time) return std::unexpected(time.error());
      value = *time;
    } else if constexpr (Record<T>) {
      if (!document.is_object()) return std::unexpected(TypeError(document, path, "object"));
      for (const auto& [key, element] : document.items()) {
        FieldDecoder<T> exact(key, element, path, true);
        T::Fields(value, exact);
        if (exact.found()) {
          if (!exact.result()) return exact.result();
          continue;
        }
        FieldDecoder<T> folded(key, element, path, false);
        T::Fields(value, folded);
        if (!folded.result()) return folded.result();
      }
    } else {
      return DecodeJson(document, value, path);
    }
    return {};
  }
}

// `value` as an indented JSON document without a final newline.
template <typename T>
base::Result<std::string> Marshal(const T& value) {
  std::string out;
  if (base::Result<void> result = Encode(out, 0, value); !result) {
    return std::unexpected(result.error());
  }
  return out;
}

// Reads the JSON document `text` into `value`.
template <typename T>
base::Result<void> Unmarshal(std::string_view text, T& value) {
  base::Result<Document> document = Parse(text);
  if (!document) return std::unexpected(document.error());
  return Decode(*document, value, "");
}

}  // namespace entities::json
