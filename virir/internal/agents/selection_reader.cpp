#include "virir/internal/agents/selection_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/go_format.h"

namespace agents {
namespace {

constexpr std::string_view kRootElement = "virir_response";
constexpr std::string_view kIdElement = "selected_expected_output_id";
constexpr std::string_view kDoctypeMarker = "<!DOCTYPE";

// How many bytes one call of the XML reader is given.
constexpr std::size_t kFeedChunk = 1 << 20;

bool IsNameStart(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || byte >= 0x80;
}

// The next place at or after `from` where an element may start.
std::optional<std::size_t> NextStart(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i + 1 < text.size(); ++i) {
    if (text[i] == '<' && IsNameStart(text[i + 1])) return i;
  }
  return std::nullopt;
}

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

struct ReadState {
  XML_Parser parser = nullptr;
  std::size_t depth = 0;
  bool opened = false;    // the first element has opened
  bool finished = false;  // the root's end tag was read
  bool in_id = false;     // inside a direct child "selected_expected_output_id" of the root
  std::optional<std::string> failure;  // our own refusal, which stopped the reader
  entities::ExpectedOutputSelectionMetadata selection;
};

void Stop(ReadState& state, std::string failure) {
  state.failure = std::move(failure);
  XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
  auto& state = *static_cast<ReadState*>(data);
  if (state.failure) return;
  std::string_view element(name);
  if (!state.opened) {
    state.opened = true;
    if (element != kRootElement) {
      Stop(state, "expected element virir_response but got " + base::QuoteForError(element));
      return;
    }
  }
  ++state.depth;
  if (state.depth > kMaxSelectionDepth) {
    Stop(state, "XML elements nested deeper than " + std::to_string(kMaxSelectionDepth));
    return;
  }
  if (state.depth == 2) {
    state.in_id = element == kIdElement;
    if (state.in_id) state.selection.SelectedExpectedOutputID.clear();
  }
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto& state = *static_cast<ReadState*>(data);
  if (state.failure) return;
  --state.depth;
  if (state.depth <= 1) state.in_id = false;
  if (state.depth == 0) {
    state.finished = true;
    XML_StopParser(state.parser, XML_FALSE);
  }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ReadState*>(data);
  if (state.in_id && state.depth == 2 && length > 0) {
    state.selection.SelectedExpectedOutputID.append(text, static_cast<std::size_t>(length));
  }
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Stop(*static_cast<ReadState*>(data), "XML document type declarations are not allowed");
}

// Line and column (both from 1) of byte `offset` of `text`.
std::pair<std::size_t, std::size_t> Position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const auto before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const auto last_newline = before.rfind('\n');
  const std::size_t column =
      last_newline == std::string_view::npos ? offset + 1 : offset - last_newline;
  return {line, column};
}

struct Attempt {
  std::optional<entities::ExpectedOutputSelectionMetadata> selection;
  std::string error;
  bool opened = false;
};

// Reads the document that starts at `start` of `reply`.
Attempt ReadFrom(std::string_view reply, std::size_t start) {
  Attempt attempt;
  ParserPtr parser(XML_ParserCreate("UTF-8"));
  if (!parser) {
    attempt.error = "XML reader could not be created";
    return attempt;
  }
  ReadState state;
  state.parser = parser.get();
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  const auto document = reply.substr(start);
  std::size_t fed = 0;
  XML_Status status = XML_STATUS_OK;
  do {
    const std::size_t chunk = std::min(kFeedChunk, document.size() - fed);
    const bool last = fed + chunk == document.size();
    status = XML_Parse(parser.get(), document.data() + fed, static_cast<int>(chunk),
                       last ? XML_TRUE : XML_FALSE);
    fed += chunk;
    if (status != XML_STATUS_OK || last) break;
  } while (true);

  attempt.opened = state.opened;
  if (state.finished) {
    attempt.selection = std::move(state.selection);
    return attempt;
  }
  if (state.failure) {
    attempt.error = *state.failure;
    return attempt;
  }
  if (status == XML_STATUS_OK) {
    // The whole text was read and the root never ended; the reader reports this itself on the
    // final call, so this is only a guard.
    attempt.error = "XML syntax error: unexpected end of reply";
    return attempt;
  }
  const auto index = XML_GetCurrentByteIndex(parser.get());
  const auto [line, column] =
      Position(reply, start + (index < 0 ? document.size() : static_cast<std::size_t>(index)));
  attempt.error = "XML syntax error on line " + std::to_string(line) + ", column " +
                  std::to_string(column) + ": " + XML_ErrorString(XML_GetErrorCode(parser.get()));
  return attempt;
}

}  // namespace

base::Result<entities::ExpectedOutputSelectionMetadata> ReadSelection(std::string_view reply) {
  auto start = NextStart(reply, 0);
  if (!start) return base::Fail("XML syntax error: no element found");
  std::string error;
  for (std::size_t tries = 0; start && tries < kMaxSelectionStarts; ++tries) {
    if (reply.substr(0, *start).find(kDoctypeMarker) != std::string_view::npos) {
      return base::Fail("XML document type declarations are not allowed");
    }
    auto attempt = ReadFrom(reply, *start);
    if (attempt.selection) return std::move(*attempt.selection);
    error = std::move(attempt.error);
    if (attempt.opened) break;
    start = NextStart(reply, *start + 1);
  }
  return base::Fail(std::move(error));
}

}  // namespace agents
