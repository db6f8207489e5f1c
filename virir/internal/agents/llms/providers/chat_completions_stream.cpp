#include "virir/internal/agents/llms/providers/chat_completions_stream.h"

#include <utility>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/chat_completions_wire.h"

namespace providers {

chatStreamLine classifyChatStreamLine(std::string_view line, chatStreamFraming framing) {
  using Kind = chatStreamLine::Kind;
  std::string_view rest;
  if (framing == chatStreamFraming::kTrimmed) {
    line = base::TrimSpace(line);
    if (!line.starts_with(chat_wire::kDataField)) return {};
    rest = base::TrimSpace(line.substr(chat_wire::kDataField.size()));
    if (rest.empty()) return {};
  } else {
    if (!line.starts_with(chat_wire::kDataPrefix)) return {};
    rest = line.substr(chat_wire::kDataPrefix.size());
  }
  if (rest == chat_wire::kDone) return {.kind = Kind::kDone, .chunk = {}};
  return {.kind = Kind::kChunk, .chunk = rest};
}

chatCompletionsStream::chatCompletionsStream(boundedLineReader::ByteSource source,
                                             chatStreamFraming framing, std::size_t initial_buffer,
                                             std::size_t max_line)
    : lines_(std::move(source), {.initial_buffer = initial_buffer,
                                 .max_line = max_line,
                                 .drop_carriage_return = true,
                                 .keep_unended_line = true,
                                 .too_long = &kEventLineTooLong,
                                 .too_long_name = "event stream line"}),
      framing_(framing) {}

base::Result<std::optional<std::string_view>> chatCompletionsStream::NextChunk() {
  while (!done_) {
    base::Result<std::optional<std::string_view>> line = lines_.Next();
    if (!line) return std::unexpected(line.error());
    if (!*line) break;
    const chatStreamLine read = classifyChatStreamLine(**line, framing_);
    if (read.kind == chatStreamLine::Kind::kDone) break;
    if (read.kind == chatStreamLine::Kind::kChunk) return read.chunk;
  }
  done_ = true;
  return std::nullopt;
}

void appendChatStreamDelta(chatStreamText& text, std::string_view reasoning,
                           std::string_view content, const DeltaCallback& on_delta) {
  if (!reasoning.empty()) {
    text.thinking.append(reasoning);
    if (on_delta) on_delta(StreamDelta{StreamDeltaType::Thinking, std::string(reasoning), nullptr});
  }
  if (!content.empty()) {
    text.response.append(content);
    if (on_delta) on_delta(StreamDelta{StreamDeltaType::Text, std::string(content), nullptr});
  }
}

}  // namespace providers
