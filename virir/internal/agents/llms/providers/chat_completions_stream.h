#pragma once

// The streamed answer of an OpenAI-style chat-completions endpoint, read line by line: each
// line "data: <chunk JSON>" carries one chunk, "data: [DONE]" ends the answer, every other line
// is skipped. Vendors differ in how strictly they frame a line, so the framing is chosen per
// stream; lines are bounded by a per-stream cap, enforced while reading.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/bounded_lines.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"

namespace providers {

// How a line of the stream is read.
enum class chatStreamFraming {
  // The line and the rest after "data:" are trimmed of white space; an empty rest is skipped.
  kTrimmed,
  // Nothing is trimmed: the line must begin with "data: " (one space) and have more after it.
  kStrict,
};

// What one line holds.
struct chatStreamLine {
  enum class Kind { kSkip, kChunk, kDone };
  Kind kind = Kind::kSkip;
  std::string_view chunk;  // the chunk's JSON text, for kChunk (a view into the line)
};
chatStreamLine classifyChatStreamLine(std::string_view line, chatStreamFraming framing);

// The chunks of one streamed answer. Lines end at a line feed, a carriage return before it
// dropped; the last line counts even without a line feed. A line longer than `max_line` bytes
// fails with kEventLineTooLong; the buffer starts at `initial_buffer` bytes and grows to hold
// the longest line.
class chatCompletionsStream {
 public:
  chatCompletionsStream(boundedLineReader::ByteSource source, chatStreamFraming framing,
                        std::size_t initial_buffer, std::size_t max_line);

  // The next chunk's JSON text (valid until the next call); none after "[DONE]" or at the end
  // of the body; the read error unchanged.
  base::Result<std::optional<std::string_view>> NextChunk();

 private:
  boundedLineReader lines_;
  chatStreamFraming framing_;
  bool done_ = false;
};

// The answer and reasoning texts of a stream so far.
struct chatStreamText {
  std::string response;
  std::string thinking;
};

// Appends a non-empty reasoning fragment to the thinking and sends it as a thinking delta,
// then a non-empty content fragment to the response and sends it as a text delta. `on_delta`
// may be empty.
void appendChatStreamDelta(chatStreamText& text, std::string_view reasoning,
                           std::string_view content, const DeltaCallback& on_delta);

}  // namespace providers
