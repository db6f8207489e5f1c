#include "schemas/rules/theme/token_kinds.h"

#include <algorithm>

namespace rules::theme {

const std::array<std::string_view, 88> kLexerTokenKinds = {
    "keyword",
    "keyword.constant",
    "keyword.declaration",
    "keyword.namespace",
    "keyword.pseudo",
    "keyword.reserved",
    "keyword.type",
    "name",
    "name.attribute",
    "name.class",
    "name.constant",
    "name.decorator",
    "name.entity",
    "name.exception",
    "name.keyword",
    "name.label",
    "name.namespace",
    "name.operator",
    "name.other",
    "name.pseudo",
    "name.property",
    "name.tag",
    "name.builtin",
    "name.builtin.pseudo",
    "name.variable",
    "name.variable.anonymous",
    "name.variable.class",
    "name.variable.global",
    "name.variable.instance",
    "name.variable.magic",
    "name.function",
    "name.function.magic",
    "literal",
    "literal.date",
    "literal.other",
    "literal.string",
    "literal.string.affix",
    "literal.string.atom",
    "literal.string.backtick",
    "literal.string.boolean",
    "literal.string.char",
    "literal.string.delimiter",
    "literal.string.doc",
    "literal.string.double",
    "literal.string.escape",
    "literal.string.heredoc",
    "literal.string.interpol",
    "literal.string.name",
    "literal.string.other",
    "literal.string.regex",
    "literal.string.single",
    "literal.string.symbol",
    "literal.number",
    "literal.number.bin",
    "literal.number.float",
    "literal.number.hex",
    "literal.number.integer",
    "literal.number.integerLong",
    "literal.number.oct",
    "literal.number.byte",
    "operator",
    "operator.word",
    "punctuation",
    "comment",
    "comment.hashbang",
    "comment.multiline",
    "comment.single",
    "comment.special",
    "comment.preproc",
    "comment.preproc.file",
    "generic",
    "generic.deleted",
    "generic.emph",
    "generic.error",
    "generic.heading",
    "generic.inserted",
    "generic.output",
    "generic.prompt",
    "generic.strong",
    "generic.subheading",
    "generic.traceback",
    "generic.underline",
    "text.symbol",
    "text.punctuation",
    "error",
    "other",
    "none",
    "ignore",
};

const std::array<std::string_view, 3> kGrammarOnlyTokenKinds = {
    "comment.doc",
    "name.function.method",
    "name.variable.parameter",
};

bool IsKnownTokenKind(std::string_view kind) {
  return std::ranges::find(kLexerTokenKinds, kind) != kLexerTokenKinds.end() ||
         std::ranges::find(kGrammarOnlyTokenKinds, kind) != kGrammarOnlyTokenKinds.end();
}

std::optional<std::string_view> ParentKind(std::string_view kind) {
  const std::size_t dot = kind.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return kind.substr(0, dot);
}

}  // namespace rules::theme
