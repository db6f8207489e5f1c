#include "virir/internal/config/json.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace config::json {
namespace {

using Document = entities::json::Document;

// Builds a document from the parser's events. Object members are appended as they come, so a
// repeated key stays in the object twice (the usual object insert would overwrite the first).
class Builder {
 public:
  bool null() { return Add(Document(nullptr)); }
  bool boolean(bool value) { return Add(Document(value)); }
  bool number_integer(Document::number_integer_t value) { return Add(Document(value)); }
  bool number_unsigned(Document::number_unsigned_t value) { return Add(Document(value)); }
  bool number_float(Document::number_float_t value, const Document::string_t& /*text*/) {
    return Add(Document(value));
  }
  bool string(Document::string_t& value) { return Add(Document(std::move(value))); }
  bool binary(Document::binary_t& /*value*/) { return false; }
  bool start_object(std::size_t /*elements*/) { return Open(Document::object()); }
  bool key(Document::string_t& key) {
    key_ = std::move(key);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t /*elements*/) { return Open(Document::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& token,
                   const nlohmann::detail::exception& error) {
    error_ = entities::json::ParseErrorText(error.what(), token);
    return false;
  }

  Document& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool Open(Document container) {
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      error_ = fmt::format("document nested deeper than {} levels", kMaxDepth);
      return false;
    }
    stack_.push_back(Place(std::move(container)));
    return true;
  }

  bool Add(Document value) {
    Place(std::move(value));
    return true;
  }

  // Puts `value` where the document goes on and returns where it now lives. Pointers into an
  // open container stay valid: only the innermost open container grows.
  Document* Place(Document value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Document& top = *stack_.back();
    if (top.is_array()) {
      auto& items = top.get_ref<Document::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = static_cast<Document::object_t::Container&>(top.get_ref<Document::object_t&>());
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }

  Document root_;
  std::vector<Document*> stack_;
  std::string key_;
  std::string error_;
};

}  // namespace

base::Result<Document> Parse(std::string_view text) {
  const std::string valid = base::ReplaceInvalidUtf8Bytes(text);
  Builder builder;
  if (!Document::sax_parse(valid, &builder, nlohmann::json::input_format_t::json,
                           /*strict=*/true)) {
    return base::Fail(builder.error().empty() ? "invalid JSON" : builder.error());
  }
  return std::move(builder.root());
}

}  // namespace config::json
