#include "virir/internal/agents/llms/providers/sse_reader.h"

#include <utility>

namespace providers {

providerSSEReader::providerSSEReader(ByteSource source)
    : lines_(std::move(source), {.initial_buffer = kInitialBuffer,
                                 .max_line = kMaxLine,
                                 .drop_carriage_return = true,
                                 .keep_unended_line = false,
                                 .too_long = &kEventLineTooLong,
                                 .too_long_name = "event stream line"}) {}

base::Result<std::optional<std::string>> providerSSEReader::Next() {
  if (failed_) return std::unexpected(*failed_);
  std::string data;
  bool has_data = false;
  for (;;) {
    auto line = lines_.Next();
    if (!line) {
      failed_ = line.error();
      return std::unexpected(line.error());
    }
    if (!*line) return std::nullopt;
    const std::string_view text = **line;
    if (text.empty()) {
      if (has_data) return data;
      continue;
    }
    if (text.front() == ':') continue;  // a comment
    const auto colon = text.find(':');
    if (text.substr(0, colon) != "data") continue;
    std::string_view value =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (data.size() + value.size() + (has_data ? 1 : 0) > kMaxEventData) {
      failed_ = base::Error(kEventTooLarge, "event stream event longer than " +
                                                std::to_string(kMaxEventData) + " bytes");
      return std::unexpected(*failed_);
    }
    if (has_data) data.push_back('\n');
    data.append(value);
    has_data = true;
  }
}

}  // namespace providers
