#include "virir/internal/entities/json.h"

#include "base/go_format.h"
#include "base/json_nesting.h"
#include "base/text.h"
#include "base/utf8.h"

namespace entities::json {
namespace {

// Reads a document without keeping it, to learn the parser's account of a fault.
class FaultRecorder {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Document::number_integer_t) { return true; }
  bool number_unsigned(Document::number_unsigned_t) { return true; }
  bool number_float(Document::number_float_t, const Document::string_t&) { return true; }
  bool string(Document::string_t&) { return true; }
  bool binary(Document::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(Document::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string& token,
                   const nlohmann::detail::exception& error) {
    text_ = ParseErrorText(error.what(), token);
    return false;
  }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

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
  if (base::JSONNestingDepth(text, kMaxDepth) > kMaxDepth) {
    return base::Fail(fmt::format("document nested deeper than {} levels", kMaxDepth));
  }
  // Text values may hold bytes that are not UTF-8; they read as U+FFFD.
  const std::string valid = base::ReplaceInvalidUtf8Bytes(text);
  Document document = Document::parse(valid, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    // Read again for the parser's own account of the fault.
    FaultRecorder fault;
    if (!Document::sax_parse(valid, &fault, nlohmann::json::input_format_t::json,
                             /*strict=*/true) &&
        !fault.text().empty()) {
      return base::Fail(fault.text());
    }
    return base::Fail("invalid JSON");
  }
  return document;
}

std::string ParseErrorText(std::string_view what, std::string_view token) {
  std::string message(what);
  if (const size_t close = message.find("] "); close != std::string::npos) {
    message.erase(0, close + 2);
  }
  if (token.size() <= base::kMaxQuotedValue) return message;
  const std::string quoted = "'" + std::string(token) + "'";
  const size_t at = message.find(quoted);
  if (at == std::string::npos) return message;
  const base::ValueForError cut = base::CutForError(token);
  message.replace(at, quoted.size(), "'" + cut.text + "'" + cut.note);
  return message;
}

}  // namespace entities::json
