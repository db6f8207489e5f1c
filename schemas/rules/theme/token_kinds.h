#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The vocabulary of syntax token kinds: dotted paths from the general to the particular
// ("keyword.declaration"), and the longest-prefix lookup that readers and writers use on them.

namespace rules::theme {

// The kinds the lexer-based tokenizer writes, its four special token types last.
extern const std::array<std::string_view, 88> kLexerTokenKinds;

// The kinds the grammar-based tokenizer writes beyond those of the lexer-based one.
extern const std::array<std::string_view, 3> kGrammarOnlyTokenKinds;

// True when either tokenizer writes `kind`.
bool IsKnownTokenKind(std::string_view kind);

// `kind` without its last dotted segment ("name.function.magic" gives "name.function"), or
// nullopt when `kind` has a single segment.
std::optional<std::string_view> ParentKind(std::string_view kind);

// Looks `key` up in `map` (anything with `find(std::string)` and `end()`, such as a protobuf
// map), dropping the last dotted segment until an entry is found. Returns the entry's iterator
// or `map.end()`. An empty key, or an empty remainder (".x" gives ""), finds nothing.
template <typename Map>
auto FindByDottedPrefix(const Map& map, std::string_view key) -> decltype(map.end()) {
  std::optional<std::string_view> candidate = key;
  while (candidate && !candidate->empty()) {
    auto found = map.find(std::string(*candidate));
    if (found != map.end()) return found;
    candidate = ParentKind(*candidate);
  }
  return map.end();
}

}  // namespace rules::theme
