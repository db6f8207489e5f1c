#include "virir/internal/entities/json.h"

#include "base/text.h"
#include "base/utf8.h"

namespace entities::json {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  const size_t found = kAlphabet.find(c);
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

// The deepest nesting of arrays and objects in `text`, counted outside strings.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > kMaxDepth) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string Base64(const Bytes& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

base::Result<Bytes> FromBase64(std::string_view text) {
  Bytes out;
  std::uint32_t chunk = 0;
  int count = 0;
  int padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    const auto illegal = [&] {
      return base::Fail(fmt::format("illegal base64 data at input byte {}", i));
    };
    if (c == '=') {
      if (count < 2) return illegal();
      ++padding;
      ++count;
    } else {
      const int value = Sextet(c);
      if (value < 0 || padding > 0) return illegal();
      chunk = (chunk << 6) | static_cast<std::uint32_t>(value);
      ++count;
    }
    if (count == 4) {
      chunk <<= 6 * padding;
      out.push_back(static_cast<std::uint8_t>(chunk >> 16));
      if (padding < 2) out.push_back(static_cast<std::uint8_t>(chunk >> 8));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(chunk));
      if (padding > 0) {
        for (size_t k = i + 1; k < text.size(); ++k) {
          if (text[k] != '\r' && text[k] != '\n') {
            return base::Fail(fmt::format("illegal base64 data at input byte {}", k));
          }
        }
        return out;
      }
      chunk = 0;
      count = 0;
    }
  }
  if (count != 0)
    return base::Fail(fmt::format("illegal base64 data at input byte {}", text.size()));
  return out;
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

std::string_view KindOf(const Document& document) {
  switch (document.type()) {
    case Document::value_t::null:
      return "null";
    case Document::value_t::boolean:
      return "bool";
    case Document::value_t::string:
      return "string";
    case Document::value_t::array:
      return "array";
    case Document::value_t::object:
      return "object";
    default:
      return "number";
  }
}

base::Error TypeError(const Document& document, const std::string& path, std::string_view type) {
  std::string value(KindOf(document));
  if (document.is_number()) value += " " + document.dump();
  if (path.empty()) {
    return base::Error(fmt::format("json: cannot unmarshal {} into value of type {}", value, type));
  }
  return base::Error(
      fmt::format("json: cannot unmarshal {} into field {} of type {}", value, path, type));
}

bool KeyMatches(std::string_view key, std::string_view field, bool exact) {
  return exact ? key == field : base::EqualsIgnoringAsciiCase(key, field);
}

base::Result<Document> Parse(std::string_view text) {
  if (NestingDepth(text) > kMaxDepth) {
    return base::Fail(fmt::format("document nested deeper than {} levels", kMaxDepth));
  }
  // Text values may hold bytes that are not UTF-8; they read as U+FFFD.
  const std::string valid = base::ReplaceInvalidUtf8Bytes(text);
  Document document = Document::parse(valid, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    // Parse again for the parser's own account of the fault.
    try {
      [[maybe_unused]] const Document again = Document::parse(valid);
    } catch (const Document::parse_error& error) {
      std::string_view message = error.what();
      if (const size_t close = message.find("] "); close != std::string_view::npos) {
        message.remove_prefix(close + 2);
      }
      return base::Fail(std::string(message));
    }
    return base::Fail("invalid JSON");
  }
  return document;
}

}  // namespace entities::json
