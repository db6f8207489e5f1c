#include "virir/internal/entities/json.h"

#include "base/text.h"
#include "base/utf8.h"

namespace entities::json {
namespace {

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
